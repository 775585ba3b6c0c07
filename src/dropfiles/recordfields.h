// Binary drop-file records described as tables of fields: where each field lies, how wide it
// is and how its bytes hold the value; reading and writing a field over a record image.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

namespace gatehouse {

enum class FieldType : uint8_t {
  TEXT,         // fixed width, blank-filled on the right
  FLAG,         // two characters, "-1" true, " 0" false
  BYTE,         // one byte, its value 0 to 255
  INT16,        // little-endian two's complement
  INT32,        // little-endian two's complement
  DATE_NUMBER,  // unsigned 16-bit day count
};

struct RecordField {
  uint16_t offset;
  uint16_t width;
  FieldType type;
};

// Every field lies inside the record, has its type's width, and no two fields overlap.
constexpr bool LayoutFits(std::initializer_list<RecordField> fields, size_t recordSize) {
  for (const RecordField& f : fields) {
    if (f.width == 0 || f.offset + f.width > recordSize) return false;
    if ((f.type == FieldType::FLAG || f.type == FieldType::INT16 || f.type == FieldType::DATE_NUMBER) &&
        f.width != 2)
      return false;
    if (f.type == FieldType::BYTE && f.width != 1) return false;
    if (f.type == FieldType::INT32 && f.width != 4) return false;
    for (const RecordField& g : fields)
      if (&f != &g && f.offset < g.offset + g.width && g.offset < f.offset + f.width) return false;
  }
  return true;
}

// Field access over a record image. Texts come back as their raw bytes.
std::string FieldText(std::span<const uint8_t> record, RecordField field);
void PutFieldText(std::span<uint8_t> record, RecordField field, std::string_view text);
// A flag field holds "-1" for on and " 0" for off.
bool FieldFlag(std::span<const uint8_t> record, RecordField field);
void PutFieldFlag(std::span<uint8_t> record, RecordField field, bool on);
uint8_t FieldByte(std::span<const uint8_t> record, RecordField field);
// A value outside 0 to 255 cannot be formed into a byte: run-time error 5.
void PutFieldByte(std::span<uint8_t> record, RecordField field, int32_t value);
int16_t FieldInt16(std::span<const uint8_t> record, RecordField field);
void PutFieldInt16(std::span<uint8_t> record, RecordField field, int16_t value);
int32_t FieldInt32(std::span<const uint8_t> record, RecordField field);
void PutFieldInt32(std::span<uint8_t> record, RecordField field, int32_t value);
uint16_t FieldDateNumber(std::span<const uint8_t> record, RecordField field);
void PutFieldDateNumber(std::span<uint8_t> record, RecordField field, uint16_t value);

}  // namespace gatehouse
