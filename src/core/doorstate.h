// The one record of everything the door knows about the current call.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/files.h"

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

// One file a drop-file reader read for the call, as the writer that puts it back finds it
// again: the path it was read at, and which file that was and what it held, so that the
// write-back goes to that same file and only while no one else has changed it.
struct FileRead {
  std::string path;
  platform::FileIdentity identity;
  // The users file, which every node rewrites: only the caller's own record must be as read.
  bool sharedByNodes = false;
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
  int16_t doorStartMinute = 0, minutesInDoor = 0, sysopTimeAdjust = 0, minutesUsedToday = 0,
          minutesAllowed = 0;
  std::string secondsLeftText;

  // Drop-file bookkeeping
  int16_t dropFileType = DROP_NONE;
  std::string dropFilePath;
  std::string dropFamilyName;  // the family start-up chose ("DOOR.SYS" ...), for the error log
  std::string dropPathNote;    // what went into the path unseen (an unset variable), for the log
  int16_t usersSysVersion = 0;
  std::array<uint8_t, 128> pcbSysRecord{};
  std::array<uint8_t, 400> pcbUserRecord{};
  std::array<uint8_t, 258> usersSysRecord{};
  std::array<uint8_t, 285> usersSysRecord15{};
  // What the reader read: the drop file, PCBOARD.SYS (the drop file itself, or the one beside
  // USERS.SYS) and the caller's record in the users file.
  FileRead dropFileRead, pcbSysRead, pcbUsersRead;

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

  // Per-family carried fields: DOOR.SYS (lastCallDateText: line 17 as read)
  std::string doorSysSpeedText, mainDirPath, genDirPath, dropSysopName, doorSysLine39,
      recordLockingText, lastCallDateText;
  // PCBOARD.SYS
  std::string pcbSysopFlag, pcbExtraText, pcbUsersPath, pcbDatPath;
  // DORINFOx.DEF
  std::string dorinfoSpeedLine, dropBbsName, dropSysopFirst, dropSysopLast, optionalLastLine;
  // CALLINFO.BBS (callInfoLine27 also holds USERINFO.DAT line 3)
  std::string callInfoLine10, logonLineText, callInfoLine18, callInfoLine24, callInfoLine27,
      callInfoLine28, callInfoLine32, callInfoLine33, callInfoLine34, callInfoLine36;
  int32_t callInfoLine16Value = 0;
  // SFDOORS.DAT
  int32_t sfLogonSeconds = 0, sfLine8Value = 0, sfLine16Value = 0, sfLine25Value = 0;
  std::string sfLine9Text, sfAnsiText, sfLine17Text, sfLine18Text, sfLine19Text, sfLine20Text,
      sfLine22Text, sfLine23Text;
  // USERINFO.DAT
  std::string userInfoLine9, userInfoLine12;
  int16_t userInfoLine11Value = 0, userInfoLine13Value = 0;
  std::string userInfoLine16;
  int32_t userInfoLine17Value = 0, userInfoLine18Value = 0;
  // TRIBBS.SYS
  std::string tribbsLine15Text;
  // DOOR32.SYS: comm type (0 local, 1 serial, 2 telnet), the handle of the caller's
  // connection as the file gives it, and the emulation number
  int16_t door32CommType = 0;
  int32_t door32CommHandle = 0;
  int16_t door32Emulation = 0;
};

// The single instance; every routine of the door reads and writes it directly.
extern DoorState doorState;

// Back to all zeros and empty texts, as at program start.
void ResetDoorState();


}  // namespace gatehouse
