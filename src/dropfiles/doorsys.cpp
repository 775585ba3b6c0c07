#include "dropfiles/doorsys.h"

#include "core/banner.h"
#include "core/doorstate.h"
#include "core/textcase.h"
#include "dropfiles/lineform.h"
#include "dropfiles/readers.h"

namespace gatehouse {

namespace {

// mm/dd/yy as mm-dd-yy: characters 1-2, 4-5 and the last two. BBSes write the date with
// leading zeros, so positions are enough; a date without them comes out cut by position.
std::string HyphenDate(const std::string& text) {
  // 12/25/1994 gives 12-25-94, while 1/5/93 gives 1/-/9-93. The size checks keep substr from
  // starting past the end of a short text, which would throw; an empty date comes out as two
  // hyphens.
  std::string first = text.substr(0, 2);
  std::string middle = text.size() > 3 ? text.substr(3, 2) : std::string{};
  std::string last = text.size() >= 2 ? text.substr(text.size() - 2) : text;
  return first + "-" + middle + "-" + last;
}

// mm/dd/yy with two digits in each place: the form whose rebuild by position is right.
bool WellFormedSlashDate(const std::string& text) {
  if (text.size() != 8 || text[2] != '/' || text[5] != '/') return false;
  for (size_t at : {0, 1, 3, 4, 6, 7})
    if (text[at] < '0' || text[at] > '9') return false;
  return true;
}

// Lines 1 and 2: the port, and whether the call is local.
void ParsePort(std::span<const std::string> line, DoorState& d, DoorSysCarried& c) {
  d.comPortText = line[1];
  c.speedText = d.baudRate = line[2];
  if (UpperCase(line[1]) == "LOCAL") d.comPortText = "COM0:";
  // The port number follows "COM"; a first line too short to hold it is error 5.
  d.comPort = ToInt16(WithoutFirst(d.comPortText, 3));
  if (d.comPort < 1 || d.comPort > 15) {
    d.comPort = 0;
    d.localMode = true;
    d.baudRate = c.speedText = "LOCAL";
  } else {
    ClearLocalScreen();
  }
}

void ParseRest(std::span<const std::string> line, DoorState& d, DoorSysCarried& c) {
  d.dataBits = ToInt16(line[3]);
  d.nodeNumber = ToInt16(line[4]);
  d.lockedBaudRate = line[5];
  d.localDisplay = IsYes(line[6]);
  d.printerEcho = IsYes(line[7]);
  d.pageBell = IsYes(line[8]);
  d.callerAlarm = IsYes(line[9]);
  d.userName = line[10];
  d.userCity = line[11];
  d.homePhone = line[12];
  d.dataPhone = line[13];
  d.userPassword = line[14];
  d.securityLevel = ToInt32(line[15]);
  d.timesOn = ToInt16(line[16]);
  c.lastCallDate = line[17];
  d.lastCallDate = HyphenDate(line[17]);
  d.secondsLeftText = line[18];
  d.minutesLeftAtStart = ToInt16(line[19]);
  d.graphicsModeText = UpperCase(line[20]);
  d.ansiGraphics = d.graphicsModeText == "GR" || d.graphicsModeText == "RIP";
  d.pageLength = ToInt16(line[21]);
  d.expertMode = line[22];
  d.conferencesJoined = line[23];
  d.currentConference = line[24];
  d.expirationDate = line[25];
  d.userRecord = ToInt16(line[26]);
  d.defaultProtocol = line[27];
  d.uploads = ToInt32(line[28]);
  d.downloads = ToInt32(line[29]);
  d.dailyDownloadK = ToInt32(line[30]);
  d.dailyDownloadLimitK = ToInt32(line[31]);
  d.birthDate = line[32];
  c.mainDirPath = line[33];
  c.genDirPath = line[34];
  c.sysopName = line[35];
  d.aliasName = line[36];
  d.eventTime = line[37];
  d.errorCorrecting = IsYes(line[38]);
  c.line39 = line[39];
  c.recordLocking = line[40];
  d.defaultColour = ToInt16(line[41]);
  d.timeCredits = ToInt16(line[42]);
  d.lastScanDate = line[43];
  d.logonTimeText = line[44];
  d.logonMinute = LogonMinuteFromText(d.logonTimeText);
  d.lastCallTime = line[45];
  d.dailyFileLimit = ToInt32(line[46]);
  d.filesToday = ToInt32(line[47]);
  d.totalUploadK = ToInt32(line[48]);
  d.totalDownloadK = ToInt32(line[49]);
  d.userComment = line[50];
  d.doorsOpened = ToInt16(line[51]);
  d.messagesLeft = ToInt32(line[52]);
  if (d.logonTimeText.empty()) StampLogonNow(d);
}

}  // namespace

std::vector<std::string> DoorSysLines(const DoorState& d, const DoorSysCarried& c) {
  auto n = [](int32_t value) { return Decimal(value); };
  // The date goes back in the hyphen form, except one the door did not change whose hyphen
  // form would be cut into pieces by position ("1/5/93" would become "1/-/9-93"): that one
  // goes back as it was read.
  const bool garbled = !WellFormedSlashDate(c.lastCallDate) && d.lastCallDate == HyphenDate(c.lastCallDate);
  const std::string& lastCall = garbled ? c.lastCallDate : d.lastCallDate;
  std::vector<std::string> lines = {
      d.comPortText,         c.speedText,      n(d.dataBits),         n(d.nodeNumber),
      d.lockedBaudRate,      YesNo(d.localDisplay), YesNo(d.printerEcho),
      YesNo(d.pageBell), YesNo(d.callerAlarm), d.userName,       d.userCity,
      d.homePhone,           d.dataPhone,             d.userPassword,        n(d.securityLevel),
      n(d.timesOn),          lastCall,                d.secondsLeftText,     n(d.minutesLeft),
      d.graphicsModeText,    n(d.pageLength),         d.expertMode,          d.conferencesJoined,
      TrimLeadingBlanks(d.currentConference),
      d.expirationDate,      n(d.userRecord),         d.defaultProtocol,     n(d.uploads),
      n(d.downloads),        n(d.dailyDownloadK),     n(d.dailyDownloadLimitK), d.birthDate,
  };
  if (!c.mainDirPath.empty()) lines.push_back(c.mainDirPath);
  if (!c.mainDirPath.empty() && !c.genDirPath.empty()) {
    std::vector<std::string> rest = {
        c.genDirPath,       c.sysopName,     d.aliasName,        d.eventTime,
        YesNo(d.errorCorrecting), c.line39, c.recordLocking, n(d.defaultColour),
        n(d.timeCredits),   d.lastScanDate,      d.logonTimeText,    d.lastCallTime,
        n(d.dailyFileLimit), n(d.filesToday),    n(d.totalUploadK),  n(d.totalDownloadK),
        d.userComment,      n(d.doorsOpened),    n(d.messagesLeft),
    };
    lines.insert(lines.end(), rest.begin(), rest.end());
  }
  return lines;
}

void ReadDoorSys(const DropFamily& family, std::string_view path, DoorState& d, DropFileRecord& r) {
  ReadLineFile(family, path, d, r, [&](std::span<const std::string> line) {
    ParsePort(line, d, r.doorSys);
    AtLocation(32, [&] { ParseRest(line, d, r.doorSys); });
  });
}

void WriteDoorSys(const DropFamily& family, const DoorState& d, DropFileRecord& r) {
  WriteLineFile(family, r, [&] { return DoorSysLines(d, r.doorSys); });
}

}  // namespace gatehouse
