/*
 * Moves a PCBoard call between its binary files and DoorState. On reading, PCBOARD.SYS gives the
 * caller's record number, PCBOARD.DAT gives the path of the users file, and only then can the
 * 400-byte user record be located and parsed. Both binary records stay in DropFileRecord as raw
 * images. Writing serialises the changed fields over a copy of each image, so bytes that no field
 * covers go back as they were read. The parse and serialise functions touch no files; the Read and
 * Write functions around them do the I/O and number their steps for the error trap.
 */
#include "dropfiles/pcboard.h"

#include <algorithm>
#include <cerrno>
#include <vector>

#include "core/banner.h"
#include "core/errors.h"
#include "core/numbers.h"
#include "core/textcase.h"
#include "dropfiles/family.h"
#include "dropfiles/readers.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/recordfile.h"
#include "platform/textscreen.h"

namespace gatehouse {

namespace {

// A piece of a text: past the end it is shorter or empty, never an error.
std::string Piece(std::string_view text, size_t start, size_t count) {
  // string_view::substr throws when start lies beyond the end, so that case is answered here; a
  // count that runs past the end is simply cut short.
  if (start >= text.size()) return {};
  return std::string(text.substr(start, count));
}

}  // namespace

std::string PcbDateToDashed(std::string_view yymmdd) {
  // "240131" becomes "01-31-24". A blank field trims to nothing and gives "--", because the dashes
  // are added whatever the pieces hold.
  std::string t = TrimBlanks(yymmdd);
  return Piece(t, 2, 2) + "-" + Piece(t, 4, 2) + "-" + Piece(t, 0, 2);
}

std::string DashedDateToPcb(std::string_view mmddyy) {
  // The year is taken from the end, so "01-31-24" and "01-31-2024" both give "240131". The "--" of
  // a blank date would give "----", which is why SerialisePcbUserRecord compares before it
  // converts.
  std::string_view t = mmddyy;
  std::string_view last2 = t.size() >= 2 ? t.substr(t.size() - 2) : t;
  return std::string(last2) + Piece(t, 0, 2) + Piece(t, 3, 2);
}

void ParsePcboardSys(std::span<const uint8_t, pcbsys::RECORD_SIZE> r, DoorState& d, PcboardCarried& c) {
  using namespace pcbsys;
  // Trimming matters beyond looks: a field of blanks becomes empty, and ReadPcbSysRecord tests for
  // exactly that.
  d.baudRate = UpperCase(TrimBlanks(FieldText(r, CONNECT_SPEED)));
  d.localDisplay = FieldFlag(r, DISPLAY_FLAG);
  d.printerEcho = FieldFlag(r, PRINTER_FLAG);
  d.pageBell = FieldFlag(r, PAGE_BELL_FLAG);
  d.callerAlarm = FieldFlag(r, CALLER_ALARM_FLAG);
  d.pcboardSysopFlag = TrimBlanks(FieldText(r, SYSOP_FLAG));
  d.errorCorrecting = FieldFlag(r, ERROR_CORRECTING);
  // Only a capital "Y" counts. Any other character is held as "N", and that is what
  // SerialisePcboardSys puts in the field unless graphicsModeText changes in between.
  bool ansi = FieldText(r, GRAPHICS) == "Y";
  d.graphicsModeText = ansi ? "Y" : "N";
  d.ansiGraphics = ansi;
  d.userRecord = FieldInt16(r, USER_RECORD);
  d.firstName = TrimBlanks(FieldText(r, FIRST_NAME));
  d.logonMinute = FieldInt16(r, LOGON_MINUTE);
  d.minutesUsed = FieldInt16(r, MINUTES_USED);
  d.logonTimeText = FieldText(r, LOGON_TIME);
  // Kept with its blanks here and trimmed only when written, so " AB " goes back as "AB" followed
  // by two blanks.
  c.extraText = FieldText(r, EXTRA_TEXT);
  d.userName = TrimBlanks(FieldText(r, FULL_NAME));
  // SerialisePcboardSys fills these same two bytes from minutesLeft, not from this starting value.
  d.minutesLeftAtStart = FieldInt16(r, MINUTES_LEFT);
  d.nodeNumber = FieldByte(r, NODE_NUMBER);
  d.comPort = ToInt16(FieldText(r, COM_PORT));
}

void SerialisePcboardSys(const DoorState& d, const PcboardCarried& c, std::span<uint8_t, pcbsys::RECORD_SIZE> r,
                         PcbSysWrite which) {
  using namespace pcbsys;
  // r arrives holding the bytes last read or written. Fields not put here, such as the names,
  // connect speed and record number, therefore keep their contents.
  PutFieldFlag(r, DISPLAY_FLAG, d.localDisplay);
  PutFieldFlag(r, PRINTER_FLAG, d.printerEcho);
  PutFieldFlag(r, PAGE_BELL_FLAG, d.pageBell);
  PutFieldFlag(r, CALLER_ALARM_FLAG, d.callerAlarm);
  PutFieldText(r, SYSOP_FLAG, d.pcboardSysopFlag);
  PutFieldText(r, GRAPHICS, d.graphicsModeText);
  PutFieldInt16(r, MINUTES_USED, d.minutesUsed);
  if (which == PcbSysWrite::PCBOARD_FAMILY) PutFieldText(r, EXTRA_TEXT, TrimBlanks(c.extraText));
  PutFieldInt16(r, MINUTES_LEFT, d.minutesLeft);
}

void ParsePcbUserDates(std::span<const uint8_t, pcbuser::RECORD_SIZE> r, DoorState& d) {
  using namespace pcbuser;
  // Only this date is turned into mm-dd-yy; the other two stay as the six characters of the record
  // and are written back without conversion.
  d.lastCallDate = PcbDateToDashed(FieldText(r, LAST_DATE_ON));
  d.lastScanDate = FieldText(r, LAST_SCAN_DATE);
  d.expirationDate = FieldText(r, EXPIRY_DATE);
}

void ParsePcbUserRecord(std::span<const uint8_t, pcbuser::RECORD_SIZE> r, DoorState& d) {
  using namespace pcbuser;
  d.userCity = TrimBlanks(FieldText(r, CITY));
  d.dataPhone = TrimBlanks(FieldText(r, DATA_PHONE));
  d.homePhone = TrimBlanks(FieldText(r, HOME_PHONE));
  d.expertMode = FieldText(r, EXPERT_MODE);
  d.defaultProtocol = FieldText(r, PROTOCOL);
  d.securityLevel = FieldByte(r, SECURITY_LEVEL);
  d.timesOn = FieldInt16(r, TIMES_ON);
  d.pageLength = FieldByte(r, PAGE_LENGTH);
  d.uploads = FieldInt16(r, UPLOADS);
  d.downloads = FieldInt16(r, DOWNLOADS);
  d.userComment = FieldText(r, COMMENT);
  ParsePcbUserDates(r, d);
}

void SerialisePcbUserRecord(const DoorState& d, std::span<uint8_t, pcbuser::RECORD_SIZE> r) {
  using namespace pcbuser;
  // The two bytes first: a value that cannot be formed stops the writer before anything changes.
  PutFieldByte(r, SECURITY_LEVEL, d.securityLevel);
  PutFieldByte(r, PAGE_LENGTH, d.pageLength);
  PutFieldText(r, CITY, d.userCity);
  PutFieldText(r, DATA_PHONE, d.dataPhone);
  PutFieldText(r, HOME_PHONE, d.homePhone);
  // A date the door did not change goes back as it was: the conversion only inverts itself
  // for a well-formed yymmdd, and a blank field must not come back as "----".
  if (d.lastCallDate != PcbDateToDashed(FieldText(r, LAST_DATE_ON)))
    PutFieldText(r, LAST_DATE_ON, DashedDateToPcb(d.lastCallDate));
  PutFieldText(r, EXPERT_MODE, d.expertMode);
  PutFieldText(r, PROTOCOL, d.defaultProtocol);
  PutFieldText(r, LAST_SCAN_DATE, d.lastScanDate);
  PutFieldInt16(r, TIMES_ON, d.timesOn);
  PutFieldInt16(r, UPLOADS, static_cast<int16_t>(d.uploads));
  PutFieldInt16(r, DOWNLOADS, static_cast<int16_t>(d.downloads));
  PutFieldText(r, COMMENT, d.userComment);
  PutFieldText(r, EXPIRY_DATE, d.expirationDate);
}

void ApplyPcboardDatLines(std::span<const std::string> lines, DoorState& d, PcboardCarried& c) {
  c.usersPath = LineOf(lines, 29);
  if (d.pcboardSysopFlag.empty() && NumberValue(LineOf(lines, 78)) == -1) d.pcboardSysopFlag = "X";
}

namespace {

// Both the most lines read and the fewest accepted; later lines are ignored.
constexpr int PCBOARD_DAT_LINES = 119;
constexpr int16_t USERS_RECORD_WRITER = 9917;

// Byte offset of the caller's record; a record the users file does not hold is not
// invented: writing it would grow the shared file with a stray record.
[[noreturn]] void NoSuchUserRecord(const DoorState& d, const PcboardCarried& c) {
  throw RuntimeError(ERR_BAD_RECORD_NUMBER, "the caller's record " + std::to_string(d.userRecord) + " is not in the " +
                                                FileFailureReason("users file", c.usersPath, 0));
}

int64_t UserRecordOffset(const DoorState& d, const PcboardCarried& c) {
  if (d.userRecord < 1) NoSuchUserRecord(d, c);
  // Records count from 1: record 3 starts at 2 * 400 = 800, and the file must be at least 1200
  // bytes long to hold it whole.
  int64_t offset = int64_t{d.userRecord - 1} * static_cast<int64_t>(pcbuser::RECORD_SIZE);
  int64_t length = 0;
  CheckFileResult(platform::FileLength(c.usersPath, length), "users file", c.usersPath);
  if (offset + static_cast<int64_t>(pcbuser::RECORD_SIZE) > length) NoSuchUserRecord(d, c);
  return offset;
}

}  // namespace

void ReadPcbSysRecord(std::string_view path, int16_t location, DoorState& d, DropFileRecord& r) {
  AtLocation(location, [&] {
    std::vector<uint8_t> bytes;
    // ReadDropRecord hands back the error number instead of throwing, so a missing or short file
    // can end quietly while other errors, such as denied access, go on to CheckFileResult.
    int error = ReadDropRecord(StartReading(r.pcbSys, path), 0, pcbsys::RECORD_SIZE, bytes);
    if (error == ENOENT || (error == 0 && bytes.size() < pcbsys::RECORD_SIZE)) {
      // A half-written PCBOARD.SYS is not taken for a caller; nothing is logged or written.
      LocalBell();
      LocalWrite("Error reading PCBOARD.SYS", platform::MakeAttribute(7, 0));
      WaitForLocalKeyOrSeconds(4);
      throw ProgramEnd{0};
    }
    CheckFileResult(error, "PCBOARD.SYS", path);
    // The image is kept as well as parsed, since WritePcbSysRecord builds the new record from it
    // and needs the bytes no field describes.
    std::copy(bytes.begin(), bytes.end(), r.pcboard.sysRecord.begin());
    ParsePcboardSys(r.pcboard.sysRecord, d, r.pcboard);
    // No speed: the caller is gone; end at once, silently, writing nothing.
    if (d.baudRate.empty()) throw ProgramEnd{0};
  });
}

void ReadPcboardDat(std::string_view dropPath, DoorState& d, DropFileRecord& r) {
  std::string& datPath = r.pcboard.datPath;
  datPath = platform::EnvironmentValue("PCBDAT");
  if (datPath.empty()) {
    std::string drop = d.dropFileType == DROP_USERS_SYS ? std::string(dropPath) : TrimBlanks(dropPath);
    // The cut removes the end of the drop file's name: 9 characters for "USERS.SYS", replaced by
    // "PCBOARD.DAT", or 3 for the "SYS" of "PCBOARD.SYS", replaced by "DAT". A path shorter than
    // the cut leaves an empty base, so the bare name is opened in the current directory.
    size_t cut = d.dropFileType == DROP_USERS_SYS ? 9 : 3;
    std::string base = drop.substr(0, drop.size() >= cut ? drop.size() - cut : 0);
    datPath = base + (d.dropFileType == DROP_USERS_SYS ? "PCBOARD.DAT" : "DAT");
  }
  std::vector<std::string> lines = ReadTextLines("PCBOARD.DAT", datPath, PCBOARD_DAT_LINES);
  if (lines.size() < PCBOARD_DAT_LINES)
    throw RuntimeError(ERR_INPUT_PAST_END, FileFailureReason("PCBOARD.DAT", datPath, 0) + " has " +
                                               std::to_string(lines.size()) + " lines; the door reads " +
                                               std::to_string(PCBOARD_DAT_LINES));
  lines.insert(lines.begin(), std::string());  // lines[n] is line n
  for (std::string& line : lines) line = TrimBlanks(line);
  ApplyPcboardDatLines(lines, d, r.pcboard);
}

void ReadPcbUserRecord(int16_t location, const DoorState& d, DropFileRecord& r) {
  AtLocation(location, [&] {
    std::vector<uint8_t> bytes;
    // Checked before StartReading, so a bad record number fails without disturbing what r.pcbUsers
    // holds.
    int64_t offset = UserRecordOffset(d, r.pcboard);
    FileRead& file = StartReading(r.pcbUsers, r.pcboard.usersPath);
    // Must follow StartReading, which replaces the whole FileRead. WriteDropRecord later picks its
    // sharing mode, and the wording of a refusal, by this flag.
    file.sharedByNodes = true;
    CheckFileResult(ReadDropRecord(file, offset, pcbuser::RECORD_SIZE, bytes), "users file", file.path);
    // The length was checked a moment ago, but other nodes use this file and it can shrink before
    // the read.
    if (bytes.size() < pcbuser::RECORD_SIZE) NoSuchUserRecord(d, r.pcboard);
    std::copy(bytes.begin(), bytes.end(), r.pcboard.userRecord.begin());
  });
}

void WritePcbUserRecord(int16_t location, const DoorState& d, DropFileRecord& r) {
  AtLocation(location, [&] {
    // The offset is worked out again from userRecord and the file's present length, so the record
    // must still exist at the time of writing.
    UpdateRecordInPlace(FileToWrite(r.pcbUsers, r.pcboard.usersPath), UserRecordOffset(d, r.pcboard), r.pcboard.userRecord,
                        [&](std::span<uint8_t, pcbuser::RECORD_SIZE> record) { SerialisePcbUserRecord(d, record); });
  });
}

void WritePcbSysRecord(std::string_view path, PcbSysWrite which, int16_t location, const DoorState& d,
                       DropFileRecord& r) {
  AtLocation(location, [&] {
    UpdateRecordInPlace(FileToWrite(r.pcbSys, path), 0, r.pcboard.sysRecord,
                        [&](std::span<uint8_t, pcbsys::RECORD_SIZE> record) {
                          SerialisePcboardSys(d, r.pcboard, record, which);
                        });
  });
}

void ReadPcboardSys(const DropFamily& family, std::string_view path, DoorState& d, DropFileRecord& r) {
  RunReader([&] {
    AtLocation(family.fileLocation, [&] {
      // Set before anything is read, because ReadPcboardDat chooses how to derive its path by this
      // type.
      d.dropFileType = family.type;
      RequireDropFile(path, family.fileLocation);
    });
    ReadPcbSysRecord(path, family.parseLocation, d, r);
    AtLocation(52, [&] { ReadPcboardDat(path, d, r); });
    AtLocation(53, [&] {
      // Needs both earlier steps: userRecord from PCBOARD.SYS and usersPath from PCBOARD.DAT.
      ReadPcbUserRecord(53, d, r);
      ParsePcbUserRecord(r.pcboard.userRecord, d);
    });
  });
}

void WritePcboardSys(const DropFamily& family, const DoorState& d, DropFileRecord& r) {
  RunWriter(USERS_RECORD_WRITER, [&] {
    // The users file goes first, so a value that does not fit its byte field, or a record changed
    // by another node, raises its error before PCBOARD.SYS is touched.
    WritePcbUserRecord(USERS_RECORD_WRITER, d, r);
    WritePcbSysRecord(r.path, PcbSysWrite::PCBOARD_FAMILY, family.writeLocation, d, r);
  });
}

}  // namespace gatehouse
