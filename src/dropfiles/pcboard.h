// PCBoard calls: PCBOARD.SYS (128 bytes), PCBOARD.DAT (configuration text) and the caller's
// 400-byte record in the BBS's users file. Every binary record is described once, below, as a
// table of fields; parsing and serialising are pure functions over the record's bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include "core/doorstate.h"
#include "dropfiles/lineform.h"

namespace gatehouse {

enum class FieldType : uint8_t {
  TEXT,         // fixed width, blank-filled on the right
  FLAG,         // two characters, "-1" true, " 0" false
  BYTE,         // one byte, its value 0 to 255
  INT16,        // little-endian two's complement
  INT32,        // little-endian two's complement
  DATE_NUMBER,  // unsigned 16-bit day count (PcbDateNumber)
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
int16_t FieldFlag(std::span<const uint8_t> record, RecordField field);
void PutFieldFlag(std::span<uint8_t> record, RecordField field, int16_t flag);
uint8_t FieldByte(std::span<const uint8_t> record, RecordField field);
// A value outside 0 to 255 cannot be formed into a byte: run-time error 5.
void PutFieldByte(std::span<uint8_t> record, RecordField field, int32_t value);
int16_t FieldInt16(std::span<const uint8_t> record, RecordField field);
void PutFieldInt16(std::span<uint8_t> record, RecordField field, int16_t value);
int32_t FieldInt32(std::span<const uint8_t> record, RecordField field);
void PutFieldInt32(std::span<uint8_t> record, RecordField field, int32_t value);
uint16_t FieldDateNumber(std::span<const uint8_t> record, RecordField field);
void PutFieldDateNumber(std::span<uint8_t> record, RecordField field, uint16_t value);

namespace pcbsys {
inline constexpr size_t RECORD_SIZE = 128;
inline constexpr RecordField DISPLAY_FLAG{0, 2, FieldType::FLAG};
inline constexpr RecordField PRINTER_FLAG{2, 2, FieldType::FLAG};
inline constexpr RecordField PAGE_BELL_FLAG{4, 2, FieldType::FLAG};
inline constexpr RecordField CALLER_ALARM_FLAG{6, 2, FieldType::FLAG};
inline constexpr RecordField SYSOP_FLAG{8, 1, FieldType::TEXT};
inline constexpr RecordField ERROR_CORRECTING{9, 2, FieldType::FLAG};
inline constexpr RecordField GRAPHICS{11, 1, FieldType::TEXT};
inline constexpr RecordField CONNECT_SPEED{18, 5, FieldType::TEXT};
inline constexpr RecordField USER_RECORD{23, 2, FieldType::INT16};
inline constexpr RecordField FIRST_NAME{25, 15, FieldType::TEXT};
inline constexpr RecordField LOGON_MINUTE{52, 2, FieldType::INT16};
inline constexpr RecordField MINUTES_USED{54, 2, FieldType::INT16};
inline constexpr RecordField LOGON_TIME{56, 5, FieldType::TEXT};
inline constexpr RecordField EXTRA_TEXT{80, 4, FieldType::TEXT};
inline constexpr RecordField FULL_NAME{84, 25, FieldType::TEXT};
inline constexpr RecordField MINUTES_LEFT{109, 2, FieldType::INT16};
inline constexpr RecordField NODE_NUMBER{111, 1, FieldType::BYTE};
inline constexpr RecordField COM_PORT{125, 1, FieldType::TEXT};
static_assert(LayoutFits({DISPLAY_FLAG, PRINTER_FLAG, PAGE_BELL_FLAG, CALLER_ALARM_FLAG, SYSOP_FLAG,
                          ERROR_CORRECTING, GRAPHICS, CONNECT_SPEED, USER_RECORD, FIRST_NAME,
                          LOGON_MINUTE, MINUTES_USED, LOGON_TIME, EXTRA_TEXT, FULL_NAME, MINUTES_LEFT,
                          NODE_NUMBER, COM_PORT},
                         RECORD_SIZE));
}  // namespace pcbsys
static_assert(std::tuple_size_v<decltype(DoorState::pcbSysRecord)> == pcbsys::RECORD_SIZE);

namespace pcbuser {
inline constexpr size_t RECORD_SIZE = 400;
inline constexpr RecordField CITY{25, 24, FieldType::TEXT};
inline constexpr RecordField DATA_PHONE{61, 13, FieldType::TEXT};
inline constexpr RecordField HOME_PHONE{74, 13, FieldType::TEXT};
inline constexpr RecordField LAST_DATE_ON{87, 6, FieldType::TEXT};  // yymmdd
inline constexpr RecordField EXPERT_MODE{98, 1, FieldType::TEXT};
inline constexpr RecordField PROTOCOL{99, 1, FieldType::TEXT};
inline constexpr RecordField LAST_SCAN_DATE{101, 6, FieldType::TEXT};
inline constexpr RecordField SECURITY_LEVEL{107, 1, FieldType::BYTE};
inline constexpr RecordField TIMES_ON{108, 2, FieldType::INT16};
inline constexpr RecordField PAGE_LENGTH{110, 1, FieldType::BYTE};
inline constexpr RecordField UPLOADS{111, 2, FieldType::INT16};
inline constexpr RecordField DOWNLOADS{113, 2, FieldType::INT16};
inline constexpr RecordField COMMENT{123, 30, FieldType::TEXT};
inline constexpr RecordField EXPIRY_DATE{185, 6, FieldType::TEXT};  // yymmdd
static_assert(LayoutFits({CITY, DATA_PHONE, HOME_PHONE, LAST_DATE_ON, EXPERT_MODE, PROTOCOL, LAST_SCAN_DATE,
                          SECURITY_LEVEL, TIMES_ON, PAGE_LENGTH, UPLOADS, DOWNLOADS, COMMENT, EXPIRY_DATE},
                         RECORD_SIZE));
}  // namespace pcbuser
static_assert(std::tuple_size_v<decltype(DoorState::pcbUserRecord)> == pcbuser::RECORD_SIZE);

// What of PCBOARD.SYS goes back: USERS.SYS calls leave the 4-character text alone.
enum class PcbSysWrite { PCBOARD_FAMILY, USERS_SYS_FAMILY };

// Pure steps over record images.
// PCBOARD.SYS fields into d; baudRate empty means the caller is gone (the reader ends silently).
void ParsePcboardSys(std::span<const uint8_t, pcbsys::RECORD_SIZE> record, DoorState& d);
void SerialisePcboardSys(const DoorState& d, std::span<uint8_t, pcbsys::RECORD_SIZE> record, PcbSysWrite which);
void ParsePcbUserRecord(std::span<const uint8_t, pcbuser::RECORD_SIZE> record, DoorState& d);
// Only the three dates of the users file, as USERS.SYS calls take them.
void ParsePcbUserDates(std::span<const uint8_t, pcbuser::RECORD_SIZE> record, DoorState& d);
void SerialisePcbUserRecord(const DoorState& d, std::span<uint8_t, pcbuser::RECORD_SIZE> record);
// PCBOARD.DAT's lines (lines[n] is line n): the users-file path, and line 78 "-1" makes an
// empty sysop flag "X".
void ApplyPcboardDatLines(std::span<const std::string> lines, DoorState& d);

// yymmdd of the users file to mm-dd-yy and back.
std::string PcbDateToDashed(std::string_view yymmdd);
std::string DashedDateToPcb(std::string_view mmddyy);

// Writes the record in place at offset of the file (a failure is a run-time failure).
void WriteRecordInPlace(std::string_view path, int64_t offset, std::span<const uint8_t> record);

// Serialises into a copy of the held image and writes the copy in place; the held image
// takes the new bytes only once they are written, so a field that cannot be formed leaves
// both the image and the file as they were.
template <size_t N, typename Serialise>
void UpdateRecordInPlace(std::string_view path, int64_t offset, std::array<uint8_t, N>& image,
                         Serialise&& serialise) {
  std::array<uint8_t, N> record = image;
  serialise(std::span<uint8_t, N>(record));
  WriteRecordInPlace(path, offset, record);
  image = record;
}

// The readers and writers (files named by doorState).
void ReadPcboardSys();
void ReadPcboardDat();
void WritePcboardSys();

// Shared with USERS.SYS calls. PCBOARD.SYS at path into pcbSysRecord and its fields: a
// missing or short file says "Error reading PCBOARD.SYS" and ends, a blank speed ends
// silently. The caller's users-file record into pcbUserRecord (record 0 or one the file does
// not hold is error 63). The writers update a copy of the image and write it in place.
void ReadPcbSysRecord(const std::string& path, int16_t location);
void ReadPcbUserRecord(int16_t location);
void WritePcbUserRecord(int16_t location);
void WritePcbSysRecord(const std::string& path, PcbSysWrite which, int16_t location);

}  // namespace gatehouse
