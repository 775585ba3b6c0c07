/*
 * Converts single fields of a fixed-size binary record to and from C++ values, using each
 * RecordField's offset and width. Numbers are stored low byte first whatever the host's byte
 * order. Nothing here checks a field against the record's length; callers rely on layouts checked
 * where they are declared, as pcboard.h does with LayoutFits.
 */
#include "dropfiles/recordfields.h"

#include "core/errors.h"

namespace gatehouse {

namespace {

// A view into the record, not a copy, so it must not outlive the record's bytes.
std::string_view Bytes(std::span<const uint8_t> record, RecordField f) {
  return {reinterpret_cast<const char*>(record.data()) + f.offset, f.width};
}

}  // namespace

std::string FieldText(std::span<const uint8_t> record, RecordField f) { return std::string(Bytes(record, f)); }

// Fills the full width: "AB" in a field of 4 is followed by two blanks, and longer text loses its
// end.
void PutFieldText(std::span<uint8_t> record, RecordField f, std::string_view text) {
  for (size_t i = 0; i < f.width; ++i)
    record[f.offset + i] = i < text.size() ? static_cast<uint8_t>(text[i]) : uint8_t{' '};
}

// Both bytes must match, so " 0", blanks or anything else reads as off.
bool FieldFlag(std::span<const uint8_t> record, RecordField f) { return Bytes(record, f) == "-1"; }

void PutFieldFlag(std::span<uint8_t> record, RecordField f, bool on) { PutFieldText(record, f, on ? "-1" : " 0"); }

uint8_t FieldByte(std::span<const uint8_t> record, RecordField f) { return record[f.offset]; }

void PutFieldByte(std::span<uint8_t> record, RecordField f, int32_t value) {
  if (value < 0 || value > 255)
    throw RuntimeError(ERR_ILLEGAL_FUNCTION, "the value " + std::to_string(value) + " does not fit a one-byte field");
  record[f.offset] = static_cast<uint8_t>(value);
}

int16_t FieldInt16(std::span<const uint8_t> record, RecordField f) {
  // Bytes 2C 01 give 0x012C = 300, and FF FF gives -1.
  return static_cast<int16_t>(record[f.offset] | record[f.offset + 1] << 8);
}

void PutFieldInt16(std::span<uint8_t> record, RecordField f, int16_t value) {
  auto u = static_cast<uint16_t>(value);
  record[f.offset] = static_cast<uint8_t>(u & 0xFF);
  record[f.offset + 1] = static_cast<uint8_t>(u >> 8);
}

int32_t FieldInt32(std::span<const uint8_t> record, RecordField f) {
  uint32_t u = 0;
  // Starts at the highest byte so each shift makes room for the next lower one; unsigned
  // arithmetic keeps the sign bit out of the shifts.
  for (int i = 3; i >= 0; --i) u = u << 8 | record[f.offset + static_cast<size_t>(i)];
  return static_cast<int32_t>(u);
}

void PutFieldInt32(std::span<uint8_t> record, RecordField f, int32_t value) {
  auto u = static_cast<uint32_t>(value);
  for (size_t i = 0; i < 4; ++i) record[f.offset + i] = static_cast<uint8_t>(u >> (8 * i) & 0xFF);
}

uint16_t FieldDateNumber(std::span<const uint8_t> record, RecordField f) {
  // Going through uint16_t undoes the sign: 40000 is held as -25536 in an int16_t and comes back
  // as 40000.
  return static_cast<uint16_t>(FieldInt16(record, f));
}

void PutFieldDateNumber(std::span<uint8_t> record, RecordField f, uint16_t value) {
  PutFieldInt16(record, f, static_cast<int16_t>(value));
}

}  // namespace gatehouse
