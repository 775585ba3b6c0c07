// The drop files a BBS leaves, as kept in tests/dropfiles/data, and the helpers the family
// tests share.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/doorstate.h"
#include "dropfiles/droprecord.h"
#include "fixtures.h"
#include "platform/console.h"
#include "tempdir.h"

namespace gatehouse::testing {

inline std::string DropFixture(const std::string& name) {
  std::ifstream in(std::filesystem::path(__FILE__).parent_path() / "data" / name, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The CR LF lines of a text file (without their line ends).
inline std::vector<std::string> CrLfLines(const std::string& bytes) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < bytes.size()) {
    size_t end = bytes.find("\r\n", at);
    if (end == std::string::npos) end = bytes.size();
    lines.push_back(bytes.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

inline std::string CrLfJoined(const std::vector<std::string>& lines) {
  std::string bytes;
  for (const std::string& line : lines) bytes += line + "\r\n";
  return bytes;
}

// Everything on the local screen, row after row.
inline std::string LocalScreenText() {
  std::string screen;
  for (int row = 1; row <= 25; ++row) screen += platform::LocalScreen().RowText(row);
  return screen;
}

// A PCBoard node in a scratch directory, as the BBS leaves it: PCBOARD.SYS and PCBOARD.DAT
// in node1/, the users file (the caller is record 3) in pcb/, all named in lower case so
// that the door finds them as DOS did. The test runs inside the directory (the error log
// lands there).
class PcbFilesTest : public DoorTest {
 protected:
  void SetUp() override {
    DoorTest::SetUp();
    unsetenv("PCBDAT");
    sys_ = DropFixture("PCBOARD.SYS");
    users_ = DropFixture("USERS");
    dir_.Write("node1/pcboard.sys", sys_);
    dir_.Write("pcb/users", users_);
    GiveDat(DatLines());
  }
  void TearDown() override {
    unsetenv("PCBDAT");
    DoorTest::TearDown();
  }
  // PCBOARD.DAT with line 29 naming the users file.
  std::vector<std::string> DatLines() {
    std::vector<std::string> lines = CrLfLines(DropFixture("PCBOARD.DAT"));
    lines[28] = dir_.Path("PCB/USERS");
    return lines;
  }
  void GiveDat(const std::vector<std::string>& lines) { dir_.Write("node1/pcboard.dat", CrLfJoined(lines)); }
  std::string Log() { return dir_.Read("GHOUSE.ERR"); }
  // Before each case of a table: a fresh door and screen, no log.
  void FreshCase(const std::string& dropFile) {
    d_ = DoorState{};
    r_ = DropFileRecord{};
    platform::LocalScreen().Reset();
    path_ = dir_.Path(dropFile);
    std::filesystem::remove(dir_.Path("GHOUSE.ERR"));
  }

  static constexpr size_t CALLER_OFFSET = 2 * 400;
  TempDir dir_;
  InDirectory here_{dir_.Path()};
  std::string sys_, users_;
  // The call's records, the test's own, and the drop file's path.
  DoorState d_;
  DropFileRecord r_;
  std::string path_;
};

}  // namespace gatehouse::testing
