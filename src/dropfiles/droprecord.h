// The drop file's own record of one call: which family was read and from where, which files
// that was and what they held, and the lines and fields the door carries through the call only
// to put them back as they were. Start-up's reader fills it; shutdown's writer hands it back.
// What the rest of the door uses of the call lives in the door record (core/doorstate.h).
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/files.h"

namespace gatehouse {

struct DropFamily;

// One file a drop-file reader read for the call, as the writer that puts it back finds it
// again: the path it was read at, and which file that was and what it held, so that the
// write-back goes to that same file and only while no one else has changed it.
struct FileRead {
  std::string path;
  platform::FileIdentity identity;
  // The line end of a line file as read (CR LF, LF or CR): it goes back with the same. CR LF
  // for a file the door makes.
  std::string lineEnd = "\r\n";
  // The users file, which every node rewrites: only the caller's own record must be as read.
  bool sharedByNodes = false;
};

// DOOR.SYS (also read beside USERINFO.DAT): lines the door does not use, as read.
struct DoorSysCarried {
  std::string speedText;        // line 2
  std::string lastCallDate;     // line 17 as read (the door record holds the hyphen form)
  std::string mainDirPath, genDirPath;  // lines 33 and 34: with both, all 52 lines go back
  std::string sysopName, line39, recordLocking;  // lines 35, 39, 40
};

// PCBOARD.SYS and USERS.SYS calls: the record images, their other files, the layout.
struct PcboardCarried {
  std::array<uint8_t, 128> sysRecord{};    // PCBOARD.SYS
  std::array<uint8_t, 400> userRecord{};   // the caller's record in the users file
  std::array<uint8_t, 258> usersSys{};     // USERS.SYS, below version 1500
  std::array<uint8_t, 285> usersSys15{};   // USERS.SYS with the alias
  int16_t usersSysVersion = 0;
  std::string extraText;             // PCBOARD.SYS's 4-character text
  std::string usersPath, datPath;    // the users file (PCBOARD.DAT line 29) and PCBOARD.DAT
};

// DORINFOx.DEF: lines 1 to 3, 5, 6 and the optional 13th.
struct DorinfoCarried {
  std::string bbsName, sysopFirst, sysopLast, speedLine, recordLocking, lastLine;
};

// CALLINFO.BBS: the lines the door does not use, by number.
struct CallinfoCarried {
  std::string line10, logonLine, line18, line24, line27, line28, line32, line33, line34, line36;
  int32_t line16 = 0;
};

// SFDOORS.DAT: the logon time in seconds and the lines the door does not use.
struct SfdoorsCarried {
  int32_t logonSeconds = 0, line8 = 0, line16 = 0, line25 = 0;
  int16_t minutesAllowed = 0;
  std::string line9, ansiText, line17, line18, line19, line20, line22, line23, lastLine;
};

// USERINFO.DAT: the lines the door does not use, by number.
struct UserinfoCarried {
  std::string line3, line4, logonLine, line7, line9, line12, line14, line16;
  int16_t line11 = 0, line13 = 0;
  int32_t line17 = 0, line18 = 0;
};

// TRIBBS.SYS: lines 15 and 17.
struct TribbsCarried {
  std::string line15, bbsName;
};

struct DropFileRecord {
  const DropFamily* family = nullptr;  // the family read; none before the reader runs
  std::string path;                    // the drop file, as start-up names it
  // What the reader read: the drop file, PCBOARD.SYS (the drop file itself, or the one beside
  // USERS.SYS) and the caller's record in the users file.
  FileRead dropFile, pcbSys, pcbUsers;
  DoorSysCarried doorSys;
  PcboardCarried pcboard;
  DorinfoCarried dorinfo;
  CallinfoCarried callinfo;
  SfdoorsCarried sfdoors;
  UserinfoCarried userinfo;
  TribbsCarried tribbs;
};

}  // namespace gatehouse
