"""Set-up mistakes that once passed in silence, each through the real door on "/FD" with a
caller on a socket: what the sysop's screen (a tmux pane), GHOUSE.ERR, standard error (a file
here, as a BBS's log) and the caller get. A stale drop file and a puzzle file under another name let the call go on
with a notice; the others end the call before it starts, and the caller reads one plain line
instead of nothing."""

import os
import select
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import BINARY, DEADLINE, Caller, Pane, door_sys, write_config, write_lines  # noqa: E402

IS_ROOT = os.geteuid() == 0
NOBODY = ["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"]
TITLE = "The Game of Big & Small Words"
REFUSED = "Sorry, this door cannot start just now. The sysop has been told."
THREE_DAYS = 3 * 24 * 3600
MENU_AND_OUT = b"\rQ\rn"  # title, Q at the menu, no top ten


class Call:
    """The door on /FD as a BBS that hands it a socket starts it, its sysop's screen a tmux pane
    (socat in the pane connects the door's standard input and output to the caller's end,
    so the pane is the door's own terminal, not the caller's line). Runs until the door ends or
    reaches the title (then the caller hangs up); the screen is watched meanwhile for text."""

    def __init__(self, work, config, as_nobody=False, screen_text=""):
        self.scratch = tempfile.mkdtemp()  # outside the door's directory, whose files are the case's
        self.errors = os.path.join(self.scratch, "stderr.txt")
        listener = socket.socket(socket.AF_UNIX)
        listener.bind(os.path.join(self.scratch, "line"))
        listener.listen(1)
        door = " ".join([*(NOBODY if as_nobody else []), BINARY, config, "/FD"])
        self.pane = Pane(f"env -u GATEHOUSE_HOME socat UNIX-CONNECT:{self.scratch}/line "
                         f"\"SYSTEM:exec {door} 2>{self.errors},nofork\"", 80, 25, env={"TERM": "xterm"}, cwd=work)
        listener.settimeout(DEADLINE)
        self.sock, _ = listener.accept()
        listener.close()
        self.caller = Caller(fd=self.sock.fileno())
        self.screen_text, self.screen_seen, self.ended = screen_text, not screen_text, False

    def watch(self):
        """One look at the line and the screen; True when the door has ended the call."""
        if not self.screen_seen:
            self.screen_seen = self.screen_text in "".join(self.pane.rows())
        ready, _, _ = select.select([self.sock], [], [], 0.05)
        if ready:
            data = os.read(self.sock.fileno(), 65536)
            self.ended = self.ended or not data
            if data and b"\x1b[6n" in data:
                os.write(self.sock.fileno(), b"\x1b[12;40R")
            self.caller.received += data
            self.caller.stream.feed(data)
        return self.ended

    def until(self, condition):
        deadline = time.monotonic() + DEADLINE
        while not condition() and time.monotonic() < deadline:
            self.watch()

    def reach_title_or_end(self):
        self.until(lambda: self.ended or self.caller.shows(TITLE))

    def play(self, keys):
        """Types the keys and waits for the door to end the call."""
        os.write(self.sock.fileno(), keys)
        self.until(lambda: self.ended)

    def end(self):
        """Hangs up; the door's standard error."""
        self.sock.close()
        self.pane.close()
        text = read(self.errors)
        shutil.rmtree(self.scratch, True)
        return text


def node(work, n, drop=None, age=0):
    """node<n>.cfg naming node<n>/DOOR.SYS (or the drop file given), written age seconds ago."""
    drop = drop or os.path.join(work, f"node{n}", "DOOR.SYS")
    if not os.path.exists(drop):
        os.makedirs(os.path.dirname(drop), exist_ok=True)
        write_lines(drop, door_sys("COM0:"))
        os.utime(drop, (time.time() - age, time.time() - age))
    return write_config(os.path.join(work, f"node{n}.cfg"), drop, "The Board")


def case_stale_drop_file(work):
    return node(work, 2, age=THREE_DAYS), False, b""


def case_second_door_on_one_drop_file(work):
    first = Call(work, node(work, 1))
    first.reach_title_or_end()
    work_calls.append(first)
    return node(work, 2, drop=os.path.join(work, "node1", "DOOR.SYS")), False, b""


def case_utf16_configuration(work):
    node(work, 1)
    with open(os.path.join(work, "node1.cfg"), "rb") as f:
        text = f.read().decode("ascii")
    with open(os.path.join(work, "node1.cfg"), "wb") as f:
        f.write(text.encode("utf-16"))  # with its byte-order mark, as editors save it
    return os.path.join(work, "node1.cfg"), False, b""


def case_configuration_missing(work):
    return os.path.join(work, "node9.cfg"), False, b""


def case_root_in_the_bbs_users_directory(work):
    config = node(work, 1)
    os.chown(work, nobody_uid(), -1)
    return config, False, b""


def case_files_left_by_root(work):
    config = node(work, 1)
    for name in ("Tilhunt.LCK", "Tilhunt.BUL"):
        open(os.path.join(work, name), "w").close()
    os.mkdir(os.path.join(work, "spy"), 0o700)
    os.chown(work, nobody_uid(), -1)
    os.chown(os.path.join(work, "node1"), nobody_uid(), -1)
    for path in ("node1", "node1/DOOR.SYS", "node1.cfg"):
        os.chown(os.path.join(work, path), nobody_uid(), -1)
    return config, True, MENU_AND_OUT  # the farewell enters the score: the top-ten lock


def case_puzzles_under_another_name(work):
    source = os.path.join(os.environ.get("TILEHUNT_SOURCE", "."), "data")
    shutil.copy(os.path.join(source, "worddata-de.dat"), work)
    os.mkdir(os.path.join(work, "data"))  # the bundled puzzles, where a source tree has them
    shutil.copy(os.path.join(source, "worddata.dat"), os.path.join(work, "data"))
    return node(work, 1), False, b""


work_calls = []

# name, set-up (the configuration, whether the door runs as nobody, the keys the caller types
# at the title), whether it needs root, what GHOUSE.ERR, standard error and the caller hold
# ({work} is the door's directory; the paths the door looked up upper-cased are named as
# given; None: the caller reaches the title, the call goes on), and what the sysop's screen
# shows.
CASES = [
    ("a drop file three days old", case_stale_drop_file, False,
     ["drop file {work}/node2/DOOR.SYS was written 3 days before the door started (configuration "
      "{work}/node2.cfg): is line 1 the file the BBS writes for this node?"], [], None,
     "was written 3 days before the door started"),
    ("a second door on the same drop file", case_second_door_on_one_drop_file, False,
     ["drop file {work}/node1/DOOR.SYS is in use by another door (process ", ", configuration {work}/node1.cfg); "
      "this door (configuration {work}/node2.cfg) leaves it alone", "Gatehouse: ERROR #  55 "],
     ["leaves it alone"], REFUSED, "is in use by another door"),
    ("a configuration saved as UTF-16", case_utf16_configuration, False,
     ["configuration file {work}/node1.cfg is UTF-16 text", "Gatehouse: ERROR #  54 "],
     ["is UTF-16 text"], REFUSED, "Bad File Mode"),
    ("a configuration that is not there", case_configuration_missing, False,
     ["configuration file {work}/node9.cfg: No such file or directory; {work} exists, NODE9.CFG is not "
      "in it (in any case)"], ["node9.cfg"], REFUSED, "File not found"),
    ("root in the BBS user's directory", case_root_in_the_bbs_users_directory, True,
     ["the door runs as root in {work}, which belongs to nobody", "sudo chown -R nobody: {work} gives back"],
     ["sudo chown -R nobody: {work}"], REFUSED, "the door runs as root in"),
    ("a puzzle file under another name", case_puzzles_under_another_name, False,
     ["no worddata.dat in {work}, so the game plays {work}/data/worddata.dat; worddata-de.dat there is not "
      "read: copy it as worddata.dat"], [], None, "there is not read: copy it as worddata.dat"),
    ("files a run as root left", case_files_left_by_root, True,
     ["Gatehouse: ERROR #  70 ", "in the door's directory {work} nobody may not write Tilhunt.BUL, Tilhunt.LCK, "
      "spy/ (sudo chown -R nobody: {work} gives them back)"], ["Tilhunt.BUL, Tilhunt.LCK, spy/"], None,
     "Permission denied"),
]


def nobody_uid():
    return int(subprocess.run(["id", "-u", "nobody"], capture_output=True, text=True, check=True).stdout)


def read(path):
    if not os.path.exists(path):
        return ""
    with open(path, "rb") as f:
        return f.read().decode("cp437")


class SetupMistakes(unittest.TestCase):
    def test_each_mistake_is_named(self):
        for name, setup, needs_root, logged, on_stderr, caller_line, on_screen in CASES:
            with self.subTest(name):
                if needs_root and not IS_ROOT:
                    continue
                work = tempfile.mkdtemp()
                os.chmod(work, 0o755)
                self.addCleanup(shutil.rmtree, work, True)
                config, as_nobody, keys = setup(work)
                call = Call(work, config, as_nobody, on_screen)
                call.reach_title_or_end()
                reached_title = call.caller.shows(TITLE)
                if reached_title and keys:
                    call.play(keys)
                # The sysop's screen showed it while the door waited before going on or ending.
                call.until(lambda: call.screen_seen or call.ended)
                self.assertTrue(call.screen_seen, "the sysop's screen showed " + repr(on_screen))
                errors = call.end()
                for other in work_calls:
                    other.end()
                work_calls.clear()
                log = read(os.path.join(work, "GHOUSE.ERR"))
                for text in logged:
                    self.assertIn(text.format(work=work), log)
                for text in on_stderr:
                    self.assertIn(text.format(work=work), errors)
                if caller_line is None:
                    self.assertTrue(reached_title, "the call goes on")
                else:
                    self.assertFalse(reached_title)
                    # One plain line: no escape sequence, nothing else.
                    self.assertEqual(call.caller.received.strip(), caller_line.encode())


if __name__ == "__main__":
    unittest.main(verbosity=2)
