/*
 * Starts the program and picks its mode from the first argument. Each mode word hands the whole
 * argument list to one function, whose result becomes the exit status; help and version print
 * their text and return 0. Anything else, an empty list included, is a door call, run between the
 * league's preparation and its sending. PrepareProcess comes before all of this, so every mode
 * starts from the same setup.
 */
#include <cstdio>
#include <string>
#include <vector>

#include "game/game.h"
#include "platform/processsetup.h"
#include "services/doorserver.h"
#include "services/guest.h"
#include "services/nodeclaim.h"
#include "services/webbridge.h"
#include "services/webquery.h"
#include "services/league.h"
#include "viewer/spyviewer.h"

namespace {

// The adjacent literals join into one string, so each line carries its own line end. The modes are
// listed by hand: one added to the tests in main must be added here too, or --help will not show
// it.
constexpr const char* USAGE =
    "Usage: tilehunt CONFIGFILE [/FD] [/n] [* %IRQ%]   a door call, as the BBS starts it\n"
    "       tilehunt LOCAL                           a sysop test game on this terminal\n"
    "       tilehunt --spy [NODE]                    watch a running node, or list them\n"
    "       tilehunt --guest DOOR.SYS NODE [NAME]    ask a telnet guest's name, write its DOOR.SYS\n"
    "       tilehunt --door-server DIR [--port 5513] [--address 127.0.0.1]\n"
    "                                                serve many boards' callers over RLogin\n"
    "       tilehunt --door-call DIR                 one such caller on standard input and output\n"
    "       tilehunt --claim-node COUNT PROGRAM [ARGUMENT...]\n"
    "                                                run PROGRAM holding the first free node\n"
    "       tilehunt --web-bridge ... -- PROGRAM       the web node's server (scripts/web-node)\n"
    "       tilehunt --query FIELD                   a field of QUERY_STRING, decoded (web node)\n"
    "       tilehunt league send|hub|receive|keygen FILE|key\n"
    "                                                the league across boards (league.cfg)\n"
    "       tilehunt --help | --version\n"
    "\n"
    "CONFIGFILE holds the drop file's path, the BBS's name and the sysop's first and last\n"
    "name, one per line. /FD: the caller is on standard input and output. Words after the\n"
    "path are read in upper case, so /fd and local work too.\n"
    "\n"
    "Environment:\n"
    "  GATEHOUSE_HOME     the door's directory (default: the current one); the door works\n"
    "                     there as if started in it, relative paths included\n"
    "  PCBNODE, PCBDRIVE, PCBDIR, WCNODEID\n"
    "                     replace %PCBNODE% ... in the drop file's path (first of each)\n"
    "  IRQ                the interrupt line asked for by * %IRQ% (kept, unused on Linux)\n"
    "  PCBDAT             where PCBOARD.DAT is, for PCBOARD.SYS calls\n"
    "  GATEHOUSE_COM1..4  the device of COM1..4 (default /dev/ttyS0../dev/ttyS3)\n"
    "  GATEHOUSE_TELNET   on or off: speak telnet on the caller's line (default: on a\n"
    "                     TCP socket or a DOOR32.SYS comm type 2 handle)\n"
    "  GATEHOUSE_CHARSET  cp437 (default), utf8 or auto: what the caller's terminal gets\n"
    "  GATEHOUSE_CODEPAGE 437 (default) or 850: the code page of the puzzles, the caller's\n"
    "                     keys and both screens (850 for French, Spanish and Italian)\n"
    "  GATEHOUSE_SPY_DIR  where the nodes' viewer sockets are (default: spy/ in the\n"
    "                     door's directory)\n"
    "\n"
    "Files, in the door's directory: worddata.dat (the puzzles; when missing, the bundled\n"
    "ones are played), Tilhunt.BUL, Tilhunt.BLT, TilhuntG.BLT and Tilhunt.LCK (the top ten),\n"
    "GHOUSE.ERR (the error log), spy/node<N>.sock; with league.cfg, League.JNL (the scores\n"
    "for the league) and League.BLT (its bulletin, shown after the top ten). The drop file is\n"
    "written back where the BBS left it. A door call always ends with exit status 0.\n";

}  // namespace

int main(int argc, char** argv) {
  gatehouse::platform::PrepareProcess();
  // Leaves out the program's name, so front() is the mode word or the configuration path. The
  // functions called below get the mode word as well: "--spy 2" arrives as two entries, with the
  // node second.
  std::vector<std::string> arguments(argv + 1, argv + argc);
  // A BBS's configuration path never is one of these words.
  if (!arguments.empty() && arguments.front() == "--help") {
    // Written with fputs because the text holds percent signs, as in %IRQ%, which printf would
    // take for conversions.
    std::fputs(USAGE, stdout);
    return 0;
  }
  if (!arguments.empty() && arguments.front() == "--version") {
    std::printf("tilehunt %s\n", tilehunt::VERSION_NUMBER);
    return 0;
  }
  // The empty test must come first, since front() on an empty vector is undefined. The match is
  // exact, letter case included, so "--SPY" falls through to RunDoor.
  if (!arguments.empty() && arguments.front() == "--spy") return gatehouse::viewer::RunViewerProgram(arguments);
  if (!arguments.empty() && arguments.front() == "--guest") return gatehouse::RunGuest(arguments);
  if (!arguments.empty() && arguments.front() == "--door-server") return gatehouse::RunDoorServer(arguments);
  if (!arguments.empty() && arguments.front() == "--door-call") return gatehouse::RunDoorCall(arguments);
  if (!arguments.empty() && arguments.front() == "--claim-node") return gatehouse::RunClaimNode(arguments);
  if (!arguments.empty() && arguments.front() == "--web-bridge") return gatehouse::web::RunWebBridge(arguments);
  if (!arguments.empty() && arguments.front() == "--query") return gatehouse::web::RunQuery(arguments);
  if (!arguments.empty() && arguments.front() == "league") return gatehouse::RunLeague(arguments);
  // The answer is taken before the call and held across it. RunDoor's status is held likewise
  // while the sending runs, so what SendLeagueAfterCall does leaves the returned status as it was.
  bool sendAfterCall = gatehouse::PrepareLeagueForDoor();
  int status = tilehunt::RunDoor(arguments);
  if (sendAfterCall) gatehouse::SendLeagueAfterCall();
  return status;
}
