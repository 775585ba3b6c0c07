// USERS.SYS: the fixed user record a PCBoard system leaves for doors beside PCBOARD.SYS, in a
// 258-byte layout (versions below 1500) and a 285-byte one that adds the alias.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "core/doorstate.h"
#include "dropfiles/droprecord.h"
#include "dropfiles/recordfields.h"

namespace gatehouse {

namespace userssys {
inline constexpr size_t RECORD_SIZE = 258;
inline constexpr size_t RECORD_SIZE_15 = 285;
inline constexpr int16_t ALIAS_VERSION = 1500;
inline constexpr RecordField VERSION{0, 2, FieldType::INT16};
inline constexpr RecordField UPDATED{39, 1, FieldType::BYTE};
inline constexpr RecordField NAME{40, 26, FieldType::TEXT};
inline constexpr RecordField CITY{66, 25, FieldType::TEXT};
inline constexpr RecordField PASSWORD{91, 13, FieldType::TEXT};
inline constexpr RecordField DATA_PHONE{104, 14, FieldType::TEXT};
inline constexpr RecordField HOME_PHONE{118, 14, FieldType::TEXT};
inline constexpr RecordField LAST_DATE_ON{132, 2, FieldType::DATE_NUMBER};
inline constexpr RecordField LAST_TIME_ON{134, 6, FieldType::TEXT};
inline constexpr RecordField EXPERT_MODE{140, 1, FieldType::BYTE};
inline constexpr RecordField PROTOCOL{141, 1, FieldType::TEXT};
inline constexpr RecordField SECURITY_LEVEL{145, 2, FieldType::INT16};
inline constexpr RecordField TIMES_ON{147, 2, FieldType::INT16};
inline constexpr RecordField PAGE_LENGTH{149, 1, FieldType::BYTE};
inline constexpr RecordField UPLOADS{150, 2, FieldType::INT16};
inline constexpr RecordField DOWNLOADS{152, 2, FieldType::INT16};
inline constexpr RecordField DAILY_DOWNLOAD_BYTES{154, 4, FieldType::INT32};
inline constexpr RecordField COMMENT{158, 31, FieldType::TEXT};
inline constexpr RecordField MINUTES_USED_TODAY{220, 2, FieldType::INT16};
inline constexpr RecordField EXPIRY_DATE{222, 2, FieldType::DATE_NUMBER};
inline constexpr RecordField LAST_CONFERENCE{226, 2, FieldType::INT16};
inline constexpr RecordField TOTAL_DOWNLOAD_BYTES{228, 4, FieldType::INT32};
inline constexpr RecordField TOTAL_UPLOAD_BYTES{232, 4, FieldType::INT32};
inline constexpr RecordField DELETE_FLAG{236, 1, FieldType::BYTE};
inline constexpr RecordField MESSAGES_READ{250, 4, FieldType::INT32};
inline constexpr RecordField MESSAGES_LEFT{254, 4, FieldType::INT32};
inline constexpr RecordField ALIAS_SWITCH{258, 1, FieldType::TEXT};  // 285-byte layout only
inline constexpr RecordField ALIAS{259, 26, FieldType::TEXT};        // 285-byte layout only
#define USERS_SYS_COMMON_FIELDS                                                                        \
  VERSION, UPDATED, NAME, CITY, PASSWORD, DATA_PHONE, HOME_PHONE, LAST_DATE_ON, LAST_TIME_ON, EXPERT_MODE, \
      PROTOCOL, SECURITY_LEVEL, TIMES_ON, PAGE_LENGTH, UPLOADS, DOWNLOADS, DAILY_DOWNLOAD_BYTES, COMMENT,  \
      MINUTES_USED_TODAY, EXPIRY_DATE, LAST_CONFERENCE, TOTAL_DOWNLOAD_BYTES, TOTAL_UPLOAD_BYTES,          \
      DELETE_FLAG, MESSAGES_READ, MESSAGES_LEFT
static_assert(LayoutFits({USERS_SYS_COMMON_FIELDS}, RECORD_SIZE));
static_assert(LayoutFits({USERS_SYS_COMMON_FIELDS, ALIAS_SWITCH, ALIAS}, RECORD_SIZE_15));
#undef USERS_SYS_COMMON_FIELDS
}  // namespace userssys
static_assert(std::tuple_size_v<decltype(PcboardCarried::usersSys)> == userssys::RECORD_SIZE);
static_assert(std::tuple_size_v<decltype(PcboardCarried::usersSys15)> == userssys::RECORD_SIZE_15);

// The day count of the users' date fields; no leap-day correction, low 16 bits.
uint16_t PcbDateNumber(int32_t year, int32_t month, int32_t day);
// The date number of a yymmdd text (year 19yy).
uint16_t PcbDateNumberOfText(std::string_view yymmdd);

// Pure steps over a record image of either layout (its size says which).
void ParseUsersSys(std::span<const uint8_t> record, DoorState& d, PcboardCarried& c);
// timeNow is the current time as hh:mm.
void SerialiseUsersSys(const DoorState& d, std::string_view timeNow, std::span<uint8_t> record);

// The reader and writer: USERS.SYS at path, the PCBOARD.SYS and PCBOARD.DAT beside it and
// the users file.
void ReadUsersSys(const DropFamily& family, std::string_view path, DoorState& d, DropFileRecord& r);
void WriteUsersSys(const DropFamily& family, const DoorState& d, DropFileRecord& r);

}  // namespace gatehouse
