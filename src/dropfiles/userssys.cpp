/*
 * Reads and rewrites the USERS.SYS record of a PCBoard system, along with the PCBoard files that
 * belong to it. ReadUsersSys loads the companion files first and USERS.SYS last, so the values
 * parsed from USERS.SYS stand over theirs. The raw record image and its version stay in
 * PcboardCarried, and WriteUsersSys uses that version to pick the same layout again. ParseUsersSys
 * and SerialiseUsersSys work only on a record image, whose size tells them whether there is an
 * alias.
 */
#include "dropfiles/userssys.h"

#include <algorithm>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/numbers.h"
#include "core/timeofday.h"
#include "dropfiles/pcboard.h"
#include "dropfiles/readers.h"

namespace gatehouse {

namespace {

// NUL bytes count as blanks, then the blanks go from both ends.
std::string NulText(std::span<const uint8_t> record, RecordField f) {
  std::string text = FieldText(record, f);
  for (char& c : text)
    if (c == '\0') c = ' ';
  return TrimBlanks(text);
}

// The span's size is the only sign of the layout, so callers must pass exactly the 258 or the 285
// bytes.
bool HasAlias(std::span<const uint8_t> record) { return record.size() == userssys::RECORD_SIZE_15; }

int32_t PieceValue(std::string_view text, size_t start, size_t count) {
  // A piece that starts past the end counts as 0; substr would throw for a start beyond the size.
  if (start >= text.size()) return 0;
  return static_cast<int32_t>(NumberValue(text.substr(start, count)));
}

}  // namespace

uint16_t PcbDateNumber(int32_t year, int32_t month, int32_t day) {
  static constexpr int32_t DAYS_BEFORE[] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
  // The day's number counted from 1900: a year is 365.25 days, February always 28. The product
  // is formed unsigned, so an absurd year wraps instead of overflowing; the file keeps 16 bits.
  int32_t n = static_cast<int32_t>(static_cast<uint32_t>(year) * 36525u);
  // 69397500 is 1900 times 36525, so 1900 gives 0. For 1995 the product is 72867375, the
  // difference 3469875 and the result 34698, the fraction being cut off. Day 10 of month 3 then
  // adds 10 and 59, which makes 34767.
  n = (n - 69397500) / 100;
  n += day;
  // A month outside 1 to 12 adds nothing, which also keeps the index inside the table.
  if (month >= 1 && month <= 12) n += DAYS_BEFORE[month - 1];
  return static_cast<uint16_t>(static_cast<uint32_t>(n) & 0xFFFF);
}

uint16_t PcbDateNumberOfText(std::string_view yymmdd) {
  // "950310" becomes year 1995, month 3, day 10. An empty text becomes year 1900, month 0, day 0,
  // and so the number 0.
  return PcbDateNumber(PieceValue(yymmdd, 0, 2) + 1900, PieceValue(yymmdd, 2, 2), PieceValue(yymmdd, 4, 2));
}

// Copies the record's fields into d, and the version into c. The expiry date and the last date and
// time on are not taken from here.
void ParseUsersSys(std::span<const uint8_t> r, DoorState& d, PcboardCarried& c) {
  using namespace userssys;
  c.usersSysVersion = FieldInt16(r, VERSION);
  d.userName = NulText(r, NAME);
  d.userCity = NulText(r, CITY);
  d.userPassword = NulText(r, PASSWORD);
  d.dataPhone = TrimBlanks(FieldText(r, DATA_PHONE));
  d.homePhone = TrimBlanks(FieldText(r, HOME_PHONE));
  d.expertMode = FieldByte(r, EXPERT_MODE) == 1 ? "Y" : "N";
  d.defaultProtocol = FieldText(r, PROTOCOL);
  d.securityLevel = FieldInt16(r, SECURITY_LEVEL);
  d.timesOn = FieldInt16(r, TIMES_ON);
  d.pageLength = FieldByte(r, PAGE_LENGTH);
  d.uploads = FieldInt16(r, UPLOADS);
  d.downloads = FieldInt16(r, DOWNLOADS);
  d.dailyDownloadBytes = FieldInt32(r, DAILY_DOWNLOAD_BYTES);
  d.userComment = NulText(r, COMMENT);
  d.minutesUsedToday = FieldInt16(r, MINUTES_USED_TODAY);
  d.lastConference = FieldInt16(r, LAST_CONFERENCE);
  d.totalDownloadBytes = FieldInt32(r, TOTAL_DOWNLOAD_BYTES);
  d.totalUploadBytes = FieldInt32(r, TOTAL_UPLOAD_BYTES);
  d.deleteFlag = FieldByte(r, DELETE_FLAG);
  d.messagesRead = FieldInt32(r, MESSAGES_READ);
  d.messagesLeft = FieldInt32(r, MESSAGES_LEFT);
  // In the short layout aliasName keeps its earlier value. In the long one a switch of "0" empties
  // it, and any other switch takes the alias field.
  if (HasAlias(r)) d.aliasName = FieldText(r, ALIAS_SWITCH) == "0" ? std::string() : NulText(r, ALIAS);
}

// Overwrites only the fields named below. Name, city, password, phones, comment, expert mode,
// times on and the alias switch keep the bytes the image already holds.
void SerialiseUsersSys(const DoorState& d, std::string_view timeNow, std::span<uint8_t> r) {
  using namespace userssys;
  // Bytes that cannot be formed stop the writer before anything changes.
  PutFieldByte(r, PAGE_LENGTH, d.pageLength);
  PutFieldByte(r, DELETE_FLAG, d.deleteFlag);
  PutFieldByte(r, UPDATED, 1);
  // Five characters of hh:mm and one blank fill the six-byte field.
  PutFieldText(r, LAST_TIME_ON, std::string(timeNow.substr(0, 5)) + " ");
  PutFieldText(r, PROTOCOL, d.defaultProtocol);
  PutFieldInt16(r, SECURITY_LEVEL, static_cast<int16_t>(d.securityLevel));
  PutFieldInt16(r, UPLOADS, static_cast<int16_t>(d.uploads));
  PutFieldInt16(r, DOWNLOADS, static_cast<int16_t>(d.downloads));
  PutFieldInt32(r, DAILY_DOWNLOAD_BYTES, d.dailyDownloadBytes);
  // The sysop's adjustment is added to the stored minutes only, d being const: 30 used and an
  // adjustment of 10 are stored as 40.
  PutFieldInt16(r, MINUTES_USED_TODAY, static_cast<int16_t>(d.minutesUsedToday + d.sysopTimeAdjust));
  PutFieldDateNumber(r, EXPIRY_DATE, PcbDateNumberOfText(d.expirationDate));
  PutFieldInt16(r, LAST_CONFERENCE, d.lastConference);
  PutFieldInt32(r, TOTAL_DOWNLOAD_BYTES, d.totalDownloadBytes);
  PutFieldInt32(r, TOTAL_UPLOAD_BYTES, d.totalUploadBytes);
  PutFieldInt32(r, MESSAGES_READ, d.messagesRead);
  PutFieldInt32(r, MESSAGES_LEFT, d.messagesLeft);
  if (HasAlias(r)) PutFieldText(r, ALIAS, d.aliasName);
}

namespace {

std::string PcboardSysBesideUsersSys(std::string_view path) {
  // Cuts nine characters, the length of "USERS.SYS", without comparing them. A path shorter than
  // that gives plain "PCBOARD.SYS".
  return std::string(path.substr(0, path.size() >= 9 ? path.size() - 9 : 0)) + "PCBOARD.SYS";
}

// A missing or short USERS.SYS is a failure, not an empty record: writing one back would
// hand the BBS a record made of nothing.
std::vector<uint8_t> ReadUsersSysRecord(FileRead& file, size_t size) {
  std::vector<uint8_t> bytes;
  // Raises a failed read; a read that succeeds but brings too few bytes is left to the size test
  // below.
  CheckFileResult(ReadDropRecord(file, 0, size, bytes), "drop file", file.path);
  if (bytes.size() < size)
    throw RuntimeError(ERR_INPUT_PAST_END, FileFailureReason("drop file", file.path, 0) + " holds " +
                                               std::to_string(bytes.size()) + " bytes of its " +
                                               std::to_string(size) + "-byte record");
  return bytes;
}

}  // namespace

void ReadUsersSys(const DropFamily& family, std::string_view path, DoorState& d, DropFileRecord& r) {
  PcboardCarried& c = r.pcboard;
  RunReader([&] {
    d.dropFileType = family.type;
    ReadPcbSysRecord(PcboardSysBesideUsersSys(path), 60, d, r);
    AtLocation(61, [&] { ReadPcboardDat(path, d, r); });
    AtLocation(62, [&] {
      // Must come before ParsePcbUserDates, which works on the c.userRecord image.
      ReadPcbUserRecord(62, d, r);
      ParsePcbUserDates(c.userRecord, d);
    });
    AtLocation(family.fileLocation, [&] {
      FileRead& file = StartReading(r.dropFile, path);
      // The first 258 bytes are enough to learn the version, which lies at offset 0 in both
      // layouts. From version 1500 on, the record is read again from the start at 285 bytes, so a
      // file that claims such a version but is shorter fails.
      std::vector<uint8_t> bytes = ReadUsersSysRecord(file, userssys::RECORD_SIZE);
      std::copy(bytes.begin(), bytes.end(), c.usersSys.begin());
      c.usersSysVersion = FieldInt16(c.usersSys, userssys::VERSION);
      if (c.usersSysVersion >= userssys::ALIAS_VERSION) {
        bytes = ReadUsersSysRecord(file, userssys::RECORD_SIZE_15);
        std::copy(bytes.begin(), bytes.end(), c.usersSys15.begin());
        ParseUsersSys(c.usersSys15, d, c);
      } else {
        ParseUsersSys(c.usersSys, d, c);
      }
    });
  });
}

void WriteUsersSys(const DropFamily& family, const DoorState& d, DropFileRecord& r) {
  PcboardCarried& c = r.pcboard;
  RunWriter(9917, [&] {
    WritePcbUserRecord(9917, d, r);
    // family.beside supplies the location for this step and must be set.
    WritePcbSysRecord(PcboardSysBesideUsersSys(r.path), PcbSysWrite::USERS_SYS_FAMILY, family.beside->writeLocation,
                      d, r);
    AtLocation(family.writeLocation, [&] {
      std::string now = CurrentTimeText().substr(0, 5);
      auto serialise = [&](std::span<uint8_t> record) { SerialiseUsersSys(d, now, record); };
      FileRead& file = FileToWrite(r.dropFile, r.path);
      // Chooses the layout by the version found when reading. The array passed on also sets the
      // image size, by which SerialiseUsersSys decides whether to store the alias.
      if (c.usersSysVersion >= userssys::ALIAS_VERSION)
        UpdateRecordInPlace(file, 0, c.usersSys15, serialise);
      else
        UpdateRecordInPlace(file, 0, c.usersSys, serialise);
    });
  });
}

}  // namespace gatehouse
