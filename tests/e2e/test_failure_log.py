"""Every end that is not a normal farewell leaves two lines in GHOUSE.ERR, run through the
real door with no terminal: the error line as the door has always written it, then one
indented line in plain words saying what failed and where (the path tried after %...%
expansion and case-blind lookup, the system's reason, the node and the family). Standard
error, a file of its own here as a BBS's log or journald would be, carries the same two
lines. Configuration as sysops write it (a byte-order mark, a tab after the path) makes a
normal call, and so does DOOR.SYS's COM0: with /FD and a caller on standard input."""

import concurrent.futures
import os
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import BINARY, DEADLINE, OLD, Caller, crlf, door_process, door_sys, write_config, write_lines  # noqa: E402

LOG_LINE = re.compile(r"^Gatehouse: ERROR # (?P<error> -?\d+ ) in Line(?P<line> -?\d+ ) ON \d\d-\d\d-\d{4} AT \d\d:\d\d:\d\d$")
GAME = b"\r1\rzzz\r\rzzz\r\rn\rn"  # title, a puzzle lost with two wrong answers, no words, no top ten
MENU_AND_OUT = b"\rQ\rn"  # title, Q at the menu, no top ten
IS_ROOT = os.geteuid() == 0
AS_NOBODY = ["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"]


def local_door_sys(work):
    """node1/DOOR.SYS of a local call (COM0:), dated before the call; the door directory
    readable by anyone."""
    os.makedirs(os.path.join(work, "node1"), exist_ok=True)
    return write_lines(os.path.join(work, "node1", "DOOR.SYS"), door_sys("COM0:"), old=True)


def case_no_configuration(work):
    return [], {}


def case_configuration_missing(work):
    return ["door.cfg"], {}


def case_configuration_short(work):
    write_lines(os.path.join(work, "GHOUSE.ERR"), ["an earlier line"])
    write_lines(os.path.join(work, "door.cfg"), ["a", "b", "c"])
    return ["door.cfg"], {}


def case_path_typo(work):
    local_door_sys(work)
    write_config(os.path.join(work, "door.cfg"), f"{work}/NOED1/DOOR.SYS", "The Board")
    return ["door.cfg"], {}


def case_unset_node_variable(work):
    local_door_sys(work)
    write_config(os.path.join(work, "door.cfg"), f"{work}/node%PCBNODE%/DOOR.SYS", "The Board")
    return ["door.cfg"], {"PCBNODE": None}


def case_short_door_sys(work):
    os.makedirs(os.path.join(work, "node1"))
    write_lines(os.path.join(work, "node1", "DOOR.SYS"), door_sys("COM0:", length=12))
    write_config(os.path.join(work, "door.cfg"), f"{work}/node1/DOOR.SYS", "The Board")
    return ["door.cfg"], {}


def case_no_family(work):
    write_config(os.path.join(work, "door.cfg"), "/home/bbs/node1/", "The Board")
    return ["door.cfg"], {}


def case_home_missing(work):
    return ["door.cfg"], {"GATEHOUSE_HOME": os.path.join(work, "none")}


def case_fd_without_a_connection(work):
    os.makedirs(os.path.join(work, "node1"))
    write_lines(os.path.join(work, "node1", "DOOR.SYS"), door_sys("COM1:"))
    write_config(os.path.join(work, "door.cfg"), f"{work}/node1/DOOR.SYS", "The Board")
    # The BBS handed the door a standard input it cannot read from.
    return ["bash", "-c", 'exec 0>/dev/null; exec "$0" "$@"', BINARY, "door.cfg", "/FD"], {}


def case_missing_puzzles(work):
    return ["LOCAL"], {}, GAME


def case_unwritable_directory(work):
    local_door_sys(work)
    write_config(os.path.join(work, "door.cfg"), f"{work}/node1/DOOR.SYS", "The Board")
    return AS_NOBODY + [BINARY, "door.cfg"], {}, GAME


def case_root_owned_lock(work):
    drop = local_door_sys(work)
    os.chmod(os.path.dirname(drop), 0o777)
    os.chmod(drop, 0o666)
    write_config(os.path.join(work, "door.cfg"), f"{work}/node1/DOOR.SYS", "The Board")
    shutil.copy(os.path.join(os.environ.get("TILEHUNT_SOURCE", "."), "data", "worddata.dat"), work)
    open(os.path.join(work, "Tilhunt.LCK"), "w").close()
    os.chown(work, int(subprocess.run(["id", "-u", "nobody"], capture_output=True, text=True).stdout), -1)
    return AS_NOBODY + [BINARY, "door.cfg"], {}, GAME


def case_unwritable_drop_file_directory(work):
    """A played game whose DOOR.SYS cannot be written back: the BBS's node directory is not
    the door's to write."""
    local_door_sys(work)
    write_config(os.path.join(work, "door.cfg"), f"{work}/node1/DOOR.SYS", "The Board")
    shutil.copy(os.path.join(os.environ.get("TILEHUNT_SOURCE", "."), "data", "worddata.dat"), work)
    os.chown(work, int(subprocess.run(["id", "-u", "nobody"], capture_output=True, text=True).stdout), -1)
    return AS_NOBODY + [BINARY, "door.cfg"], {}, GAME


# name, set-up, error and location, texts the reason line holds ({work} is the door's
# directory), whether the log can be written (False: only standard error has the lines),
# whether the case needs root.
CASES = [
    ("no configuration path", case_no_configuration, (64, 3),
     ["no configuration file on the command line"], True, False),
    ("configuration file missing", case_configuration_missing, (53, 10),
     ["configuration file {work}/door.cfg: No such file or directory", "{work} exists, DOOR.CFG is not in it"],
     True, False),
    ("configuration of three lines", case_configuration_short, (62, 10),
     ["configuration file {work}/door.cfg has 3 lines; it needs 4"], True, False),
    ("a typo in the drop file's directory", case_path_typo, (53, 30),
     ["drop file {work}/NOED1/DOOR.SYS: No such file or directory", "{work} exists, NOED1 is not in it",
      "(DOOR.SYS)"], True, False),
    ("an unset %PCBNODE%", case_unset_node_variable, (53, 30),
     ["drop file {work}/node/DOOR.SYS", "%PCBNODE% in line 1 became nothing: PCBNODE is not set"], True, False),
    ("a DOOR.SYS of twelve lines", case_short_door_sys, (62, 30),
     ["DOOR.SYS {work}/node1/DOOR.SYS has 12 lines; the minutes left are line 19", "(node 1, DOOR.SYS)"],
     True, False),
    ("a path of no family", case_no_family, (64, 12),
     ["drop-file path /home/bbs/node1/ (line 1 of {work}/door.cfg) ends in no drop file the door knows",
      "TRIBBS.SYS, DOOR32.SYS"], True, False),
    ("GATEHOUSE_HOME missing", case_home_missing, (76, 16),
     ["the door's directory GATEHOUSE_HOME={work}/none: No such file or directory"], True, False),
    ("/FD without a connection", case_fd_without_a_connection, (68, 15),
     ["/FD: the caller's connection on standard input and output is not usable", "(node 1, DOOR.SYS)"],
     True, False),
    ("no puzzle file", case_missing_puzzles, (63, 100),
     ["no puzzle file: worddata.dat is in none of {work}/worddata.dat, {work}/data/worddata.dat",
      "(local test run)"], True, False),
    ("a door directory the door cannot write", case_unwritable_directory, (70, 17),
     ["the door's directory {work}: Permission denied; it belongs to root, the door runs as nobody"], False, True),
    ("a drop file's directory the door cannot write", case_unwritable_drop_file_directory, (70, 9920),
     ["writing back {work}/node1/DOOR.SYS: Permission denied", "the door runs as nobody", "(node 1, DOOR.SYS)"],
     True, True),
    ("a top-ten lock left by root", case_root_owned_lock, (70, 9910),
     ["the top-ten lock {work}/Tilhunt.LCK: Permission denied; it belongs to root, the door runs as nobody",
      "(node 1, DOOR.SYS)"], True, True),
]


def run_case(case):
    name, setup, _, _, _, _ = case
    work = tempfile.mkdtemp()
    os.chmod(work, 0o755)
    made = setup(work)
    args, env_changes = made[0], made[1]
    keys = made[2] if len(made) > 2 else b""
    env = dict(os.environ)
    env.pop("GATEHOUSE_HOME", None)
    for key, value in env_changes.items():
        if value is None:
            env.pop(key, None)
        else:
            env[key] = value
    command = args if args[:1] in (AS_NOBODY[:1], ["bash"]) else [BINARY, *args]
    with open(os.path.join(work, "stderr.txt"), "wb") as errors:
        run = subprocess.run(command, input=keys, stdout=subprocess.DEVNULL, stderr=errors, cwd=work, env=env,
                             timeout=DEADLINE)
    return name, work, run.returncode


class FailureLog(unittest.TestCase):
    def test_every_failure_names_what_and_where(self):
        cases = [c for c in CASES if IS_ROOT or not c[5]]
        if os.path.exists("/usr/local/share/tilehunt/worddata.dat"):
            cases = [c for c in cases if c[1] is not case_missing_puzzles]  # an installed door has puzzles
        with concurrent.futures.ThreadPoolExecutor(max_workers=6) as pool:
            results = {name: (work, status) for name, work, status in pool.map(run_case, cases)}
        for name, _, (error, line), reasons, logged, _ in cases:
            work, status = results[name]
            self.addCleanup(shutil.rmtree, work, True)
            with self.subTest(name):
                self.assertEqual(status, 0, "a door call always ends with status 0")
                with open(os.path.join(work, "stderr.txt"), "rb") as f:
                    stderr = f.read().decode("latin-1").splitlines()
                log_path = os.path.join(work, "GHOUSE.ERR")
                if logged:
                    with open(log_path, "rb") as f:
                        log = f.read().decode("latin-1")
                    self.assertTrue(log.endswith("\r\n"), log)
                    lines = log[:-2].split("\r\n")
                    if name == "configuration of three lines":
                        self.assertEqual(lines[0], "an earlier line", "earlier lines are kept")
                        lines = lines[1:]
                    self.assertEqual(len(lines), 2, log)
                    self.assertEqual(stderr[:2], lines, "standard error carries the same two lines")
                else:
                    self.assertFalse(os.path.exists(log_path))
                    lines = stderr[:2]
                    self.assertIn("    (GHOUSE.ERR could not be written: Permission denied)", stderr)
                found = LOG_LINE.match(lines[0])
                self.assertIsNotNone(found, lines[0])
                self.assertEqual((int(found["error"]), int(found["line"])), (error, line), lines[0])
                self.assertTrue(lines[1].startswith("    ") and not lines[1].startswith("     "), lines[1])
                real = os.path.realpath(work)
                for text in reasons:
                    self.assertIn(text.format(work=real, WORK=real.upper()), lines[1])
                self.assertNotIn("SECRET", lines[1], "the password never appears")


class DoorHome(unittest.TestCase):
    def test_the_door_works_in_gatehouse_home_as_if_started_there(self):
        with tempfile.TemporaryDirectory() as work:
            home, elsewhere = os.path.join(work, "home"), os.path.join(work, "elsewhere")
            os.makedirs(home)
            os.makedirs(elsewhere)
            write_config(os.path.join(home, "door.cfg"), f"{work}/NODE1/DOOR.SYS", "The Board")
            run = subprocess.run([BINARY, "door.cfg"], stdin=subprocess.DEVNULL, capture_output=True, cwd=elsewhere,
                                 env=dict(os.environ, GATEHOUSE_HOME=home), timeout=DEADLINE)
            self.assertEqual(run.returncode, 0)
            self.assertEqual(os.listdir(elsewhere), [], "nothing is made where the door was started")
            with open(os.path.join(home, "GHOUSE.ERR"), "rb") as f:
                self.assertIn(b" 53  in Line 30 ", f.read(), "the configuration was found in GATEHOUSE_HOME")


@unittest.skipUnless(IS_ROOT, "needs root to leave a spy directory of root's for a door of nobody's")
class SpyDirectoryOfAnotherUser(unittest.TestCase):
    """A first test run as root leaves spy/ owned by root: the BBS user's doors can offer no
    socket there and its viewer sees none. The door's log says so, and so does the viewer."""

    def test_the_log_and_the_viewer_say_whose_directory_it_is(self):
        with tempfile.TemporaryDirectory() as work:
            os.chmod(work, 0o755)
            os.chown(work, int(subprocess.run(["id", "-u", "nobody"], capture_output=True, text=True).stdout), -1)
            os.mkdir(os.path.join(work, "spy"), 0o700)
            drop = local_door_sys(work)
            os.chmod(os.path.dirname(drop), 0o777)
            os.chmod(drop, 0o666)
            write_config(os.path.join(work, "door.cfg"), f"{work}/node1/DOOR.SYS", "The Board")
            door = subprocess.run(AS_NOBODY + [BINARY, "door.cfg"], input=MENU_AND_OUT, capture_output=True, cwd=work,
                                  timeout=DEADLINE)
            self.assertEqual(door.returncode, 0)
            with open(os.path.join(work, "GHOUSE.ERR"), "rb") as f:
                log = f.read().decode("latin-1")
            self.assertRegex(log, rf"^    node 1 can not be watched: {re.escape(work)}/spy belongs to another user ON ")
            viewer = subprocess.run(AS_NOBODY + [BINARY, "--spy"], stdin=subprocess.DEVNULL, capture_output=True,
                                    cwd=work, timeout=DEADLINE)
            self.assertEqual(viewer.returncode, 1)
            self.assertIn(f"No door can be seen: {work}/spy belongs to root, this viewer runs as nobody".encode(),
                          viewer.stderr)


class ConfigurationAsSysopsWriteIt(unittest.TestCase):
    def test_byte_order_mark_and_tab_are_not_part_of_the_path(self):
        for name, first in (("byte-order mark", "\ufeff{work}/node1/DOOR.SYS"), ("tab after the path", "{work}/node1/DOOR.SYS\t "),
                            ("tab before the path", "\t{work}/node1/DOOR.SYS")):
            with self.subTest(name), tempfile.TemporaryDirectory() as work:
                drop = local_door_sys(work)
                with open(os.path.join(work, "door.cfg"), "wb") as f:
                    f.write(first.format(work=work).encode("utf-8") + b"\r\n" + crlf("The Board", "Sam", "Sysop"))
                run = subprocess.run([BINARY, "door.cfg"], input=MENU_AND_OUT, capture_output=True, cwd=work,
                                     timeout=DEADLINE)
                self.assertEqual(run.returncode, 0)
                self.assertFalse(os.path.exists(os.path.join(work, "GHOUSE.ERR")), run.stderr)
                self.assertNotEqual(os.stat(drop).st_mtime, OLD, "the call ended normally: DOOR.SYS written back")


class Com0WithFd(unittest.TestCase):
    """DOOR.SYS line 1 COM0: (what several BBSes write for telnet callers of standard-I/O
    doors) with /FD and the caller on standard input and output: a remote call there."""

    def test_the_caller_on_standard_input_gets_the_call(self):
        with tempfile.TemporaryDirectory() as work:
            drop = local_door_sys(work)
            write_config(os.path.join(work, "door.cfg"), f"{work}/node1/DOOR.SYS", "The Board")
            bbs_end, door_end = socket.socketpair()
            with bbs_end, door_process(["door.cfg", "/FD"], stdin=door_end, stdout=door_end, cwd=work,
                                       start_new_session=True) as door:
                door_end.close()
                caller = Caller(fd=bbs_end.fileno())
                self.assertTrue(caller.wait_for("Big & Small Words"), caller.received[-300:])
                self.assertGreaterEqual(caller.answered, 1, "the probe went to the caller")
                bbs_end.shutdown(socket.SHUT_RDWR)  # the caller hangs up
                self.assertEqual(door.wait(DEADLINE), 0)
            errors = door.errors
            self.assertFalse(os.path.exists(os.path.join(work, "GHOUSE.ERR")), errors)
            self.assertNotEqual(os.stat(drop).st_mtime, OLD, "DOOR.SYS written back after the hang-up")


if __name__ == "__main__":
    unittest.main(verbosity=2)
