// The one record of everything the door knows about the current call.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace gatehouse {

// Drop-file families as stored in dropFileType.
enum DropFileType : int16_t {
  DROP_NONE = 0,
  DROP_PCBOARD_SYS = 1,
  DROP_USERS_SYS = 2,
  DROP_DOOR_SYS = 3,
  DROP_CALLINFO_BBS = 4,
  DROP_DORINFO_DEF = 6,
  DROP_SFDOORS_DAT = 7,
  DROP_USERINFO_DAT = 8,
  DROP_GTUSER_BBS = 9,
  DROP_TRIBBS_SYS = 10,
  DROP_DOOR32_SYS = 11,
};

struct DoorState {
  // Caller identity
  std::string userName, firstName, lastName, aliasName, userCity, homePhone, dataPhone,
      userPassword, birthDate;
  int32_t securityLevel = 0;
  int16_t userRecord = 0;

  // Caller statistics and preferences
  int16_t timesOn = 0;
  int32_t uploads = 0, downloads = 0, dailyDownloadK = 0, dailyDownloadLimitK = 0,
          totalUploadK = 0, totalDownloadK = 0, dailyFileLimit = 0, filesToday = 0;
  int16_t doorsOpened = 0;
  int32_t messagesLeft = 0, messagesRead = 0;
  std::string userComment, expertMode, defaultProtocol;
  int16_t pageLength = 0, defaultColour = 0, timeCredits = 0;
  std::string lastCallDate, lastCallTime, lastScanDate, expirationDate, conferencesJoined,
      currentConference, eventTime;
  int16_t lastConference = 0;
  int32_t dailyDownloadBytes = 0, totalDownloadBytes = 0, totalUploadBytes = 0;
  int16_t deleteFlag = 0;

  // Line and terminal
  int16_t comPort = 0;
  std::string comPortText, baudRate, lockedBaudRate;
  int16_t dataBits = 0, nodeNumber = 0;
  bool localMode = false;  // no caller on a line: the sysop plays at the local screen
  // The local screen shows the call; the sysop's printer, page bell and caller alarm are on.
  bool localDisplay = false, printerEcho = false, pageBell = false, callerAlarm = false;
  // An error-correcting connection. The files spell it their own way: 1 or "Y" in most
  // families, -1 in CALLINFO.BBS and TRIBBS.SYS; the readers and writers translate.
  bool errorCorrecting = false;
  bool ansiGraphics = false;  // colour on (the caller may turn it off)
  std::string graphicsModeText;
  bool ansiActive = false;  // the caller's terminal takes ANSI screen control

  // Time accounting (minutes of the day, 0 to 1439)
  int16_t minutesLeftAtStart = 0, minutesLeft = 0, minutesUsed = 0, logonMinute = 0;
  std::string logonTimeText;
  int16_t doorStartMinute = 0, minutesInDoor = 0, sysopTimeAdjust = 0, minutesUsedToday = 0;
  std::string secondsLeftText;

  // The drop file: its family (the drop file's own record is dropfiles/droprecord.h)
  int16_t dropFileType = DROP_NONE;
  std::string dropFamilyName;  // the family start-up chose ("DOOR.SYS" ...), for the error log
  std::string dropPathNote;    // what went into the path unseen (an unset variable), for the log
  // Paths the door looks up upper-cased (the configuration's, the drop file's), each with the
  // path as the sysop wrote it, which the log names instead.
  std::vector<std::pair<std::string, std::string>> pathsAsGiven;
  // PCBoard's sysop flag, which the sysop's keys set (PCBOARD.SYS and USERS.SYS calls)
  std::string pcboardSysopFlag;
  // The connection the BBS opened for the call as DOOR32.SYS names it: its handle, and
  // whether it speaks telnet
  int32_t bbsConnectionHandle = 0;
  bool bbsConnectionTelnet = false;

  // Configuration and sysop
  std::string bbsName, sysopFirstName, sysopLastName, sysopName;

  // Runtime
  std::string commandLine;
  bool localTestRun = false;  // the command line asked for a sysop test run (LOCAL)
  bool useFossil = false;  // the caller is on the connection the BBS opened (/FD)
  int16_t irqNumber = 0, fossilStatus = 0;
  // "/CONNECT:HOST:PORT": the BBS listens there and the door connects to it for the call
  std::string connectAddress;
  int32_t lastKeyTime = 0;
  int16_t inactivitySeconds = 0;
  bool noNewLineAfterInput = false;  // the next GetInput ends without its line break
  int16_t cursorRow = 0, cursorColumn = 0;
  int16_t clockMinute = 0;
  bool helpShown = false, chatActive = false;
  std::string crlf, escChar, spaceChar;
  std::string programName, programShortName, versionText;
};

// The single instance; every routine of the door reads and writes it directly.
extern DoorState doorState;

// Back to all zeros and empty texts, as at program start.
void ResetDoorState();


}  // namespace gatehouse
