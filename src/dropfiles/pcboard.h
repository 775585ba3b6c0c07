// PCBoard calls: PCBOARD.SYS (128 bytes), PCBOARD.DAT (configuration text) and the caller's
// 400-byte record in the BBS's users file. Every binary record is described once, below, as a
// table of fields (dropfiles/recordfields.h); parsing and serialising are pure functions over
// the record's bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include "core/doorstate.h"
#include "dropfiles/droprecord.h"
#include "dropfiles/lineform.h"
#include "dropfiles/recordfields.h"

namespace gatehouse {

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
static_assert(std::tuple_size_v<decltype(PcboardCarried::sysRecord)> == pcbsys::RECORD_SIZE);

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
static_assert(std::tuple_size_v<decltype(PcboardCarried::userRecord)> == pcbuser::RECORD_SIZE);

// What of PCBOARD.SYS goes back: USERS.SYS calls leave the 4-character text alone.
enum class PcbSysWrite { PCBOARD_FAMILY, USERS_SYS_FAMILY };

// Pure steps over record images.
// PCBOARD.SYS fields into d and c; baudRate empty means the caller is gone (the reader ends
// silently).
void ParsePcboardSys(std::span<const uint8_t, pcbsys::RECORD_SIZE> record, DoorState& d, PcboardCarried& c);
void SerialisePcboardSys(const DoorState& d, const PcboardCarried& c, std::span<uint8_t, pcbsys::RECORD_SIZE> record,
                         PcbSysWrite which);
void ParsePcbUserRecord(std::span<const uint8_t, pcbuser::RECORD_SIZE> record, DoorState& d);
// Only the three dates of the users file, as USERS.SYS calls take them.
void ParsePcbUserDates(std::span<const uint8_t, pcbuser::RECORD_SIZE> record, DoorState& d);
void SerialisePcbUserRecord(const DoorState& d, std::span<uint8_t, pcbuser::RECORD_SIZE> record);
// PCBOARD.DAT's lines (lines[n] is line n): the users-file path, and line 78 "-1" makes an
// empty sysop flag "X".
void ApplyPcboardDatLines(std::span<const std::string> lines, DoorState& d, PcboardCarried& c);

// yymmdd of the users file to mm-dd-yy and back.
std::string PcbDateToDashed(std::string_view yymmdd);
std::string DashedDateToPcb(std::string_view mmddyy);

// The reader and writer of PCBOARD.SYS calls: the drop file at path, PCBOARD.DAT and the
// users file it names.
void ReadPcboardSys(const DropFamily& family, std::string_view path, DoorState& d, DropFileRecord& r);
void WritePcboardSys(const DropFamily& family, const DoorState& d, DropFileRecord& r);

// Shared with USERS.SYS calls, each a numbered step. PCBOARD.SYS at path into its image in r
// and its fields: a missing or short file says "Error reading PCBOARD.SYS" and ends, a blank
// speed ends silently. PCBOARD.DAT (PCBDAT, or beside the drop file at dropPath). The
// caller's users-file record into its image (record 0 or one the file does not hold is
// error 63). The writers update a copy of the image and write it in place.
void ReadPcbSysRecord(std::string_view path, int16_t location, DoorState& d, DropFileRecord& r);
void ReadPcboardDat(std::string_view dropPath, DoorState& d, DropFileRecord& r);
void ReadPcbUserRecord(int16_t location, const DoorState& d, DropFileRecord& r);
void WritePcbUserRecord(int16_t location, const DoorState& d, DropFileRecord& r);
void WritePcbSysRecord(std::string_view path, PcbSysWrite which, int16_t location, const DoorState& d,
                       DropFileRecord& r);

}  // namespace gatehouse
