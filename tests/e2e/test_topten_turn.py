"""The top-ten turn belongs to the door. Nodes are remote calls on COM lines (socat pty pairs)
sharing one door directory; each caller's DOOR.SYS has a name of its own, and the list is one
that any score beats, so every caller's 0 enters it.

- Another local user (nobody, by setpriv) cannot take the turn from the nodes: an old lock
  file that others may open is refused with its reason, never waited on, and a score planted
  in it or beside it is never entered.
- A turn held by the door's own user (a stuck node) is waited for, but SIGHUP ends the wait
  at once, at the scoreboard and at the farewell, with DOOR.SYS written back; the waiting
  scores are entered by the next node that gets the turn.
- A turn held past the wait's limit: the log names the holder, the caller is told the list
  cannot be shown, and the call goes on.
"""

import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import (BINARY, DEADLINE, OLD, SOURCE, SerialLine, crlf, door_sys,  # noqa: E402
                     error_log, write_config, write_lines)

WAIT_LIMIT = 10  # seconds the door waits for a turn held by another
# Well inside the wait's limit: a wait that only the limit ended has not heard the hang-up.
HANG_UP_ENDS_WITHIN = 5
SORRY = "Sorry, couldn't find the Top Ten List!"

# Holds a shared lock on the first byte of the file (the turn) until its standard input
# closes; prints "held" or why it could not.
HOLDER = """
import fcntl, os, sys
try:
    fd = os.open(sys.argv[1], os.O_RDONLY)
    fcntl.lockf(fd, fcntl.LOCK_SH | fcntl.LOCK_NB, 1, 0)
except OSError as e:
    print(e.strerror, flush=True)
    sys.exit(0)
print("held", flush=True)
sys.stdin.read()
"""


class Holder:
    def __init__(self, lock, as_user=()):
        self.process = subprocess.Popen([*as_user, sys.executable, "-c", HOLDER, lock], stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, text=True)
        self.said = self.process.stdout.readline().strip()

    def let_go(self):
        if self.process.poll() is None or not self.process.stdin.closed:
            self.process.stdin.close()
            self.process.wait()
            self.process.stdout.close()


AS_NOBODY = ["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", "--"]


class Node:
    """One caller on a COM line of its own, the door started on it; at the menu once started."""

    def __init__(self, test, number, name):
        self.test = test
        self.directory = os.path.join(test.work, f"node{number}")
        os.makedirs(self.directory, exist_ok=True)
        self.drop = write_lines(os.path.join(self.directory, "DOOR.SYS"), door_sys(changes={10: name}), old=True)
        config = write_config(os.path.join(test.work, f"node{number}.cfg"), self.drop, "Turn BBS")
        self.line = SerialLine(self.directory)
        self.caller = self.line.caller()
        self.door = subprocess.Popen([BINARY, config], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL, cwd=test.work,
                                     env=dict(os.environ, GATEHOUSE_COM1=self.line.com1, TERM="dumb"))
        test.addCleanup(self.close)
        test.assertTrue(self.caller.wait_for("The Game of Big & Small Words"), self.caller.received[-400:])
        self.caller.types(b"\r")
        test.assertTrue(self.caller.wait_for("Main Menu"))

    def close(self):
        if self.line is None:
            return
        if self.door.poll() is None:
            self.door.kill()
        self.door.wait()
        self.caller.close()
        self.line.close()
        self.line = None

    def ended_within(self, seconds):
        end = time.monotonic() + seconds
        while self.door.poll() is None and time.monotonic() < end:
            self.caller.pump(0.05)
        return self.door.poll()

    def drop_file_written(self):
        return os.stat(self.drop).st_mtime != OLD


class TopTenTurn(unittest.TestCase):
    def setUp(self):
        for tool in ("socat", "setpriv"):
            if not shutil.which(tool):
                self.skipTest(f"{tool} is not installed")
        self.work = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.work)
        os.chmod(self.work, 0o755)
        shutil.copy(os.path.join(SOURCE, "data", "worddata.dat"), self.work)
        with open(os.path.join(self.work, "Tilhunt.BUL"), "wb") as f:
            f.write(crlf("Tilhunt.BLT", *[f"-{n} ,PLAYER {n}" for n in range(1, 11)]))
        self.lock = os.path.join(self.work, "Tilhunt.LCK")

    def lock_bytes(self):
        with open(self.lock, "rb") as f:
            return f.read()

    def names_in_the_list(self):
        with open(os.path.join(self.work, "Tilhunt.BUL"), "rb") as f:
            return [line.split(b",", 1)[1].decode() for line in f.read().split(b"\r\n")[1:11]]

    def log(self):
        return error_log(self.work)

    def test_another_user_gets_no_hold_on_the_turn(self):
        if os.geteuid() != 0:
            self.skipTest("needs root to act as another user")
        os.chmod(self.work, 0o777)  # a carelessly open door directory: others may put files there
        cases = [
            # what, the old lock file's mode, what nobody does to it
            ("holds a lock file readable by all, once the door has made it 600", 0o644, "hold after"),
            ("hands a score in to a lock file writable by all", 0o666, "plant"),
            ("hands a score in as an old hand-in file", None, "old hand-in"),
        ]
        for what, mode, attack in cases:
            with self.subTest(what):
                for name in os.listdir(self.work):
                    if name in ("Tilhunt.LCK", "GHOUSE.ERR") or name.startswith(".Tilhunt.ADD."):
                        os.unlink(os.path.join(self.work, name))
                if mode is not None:
                    open(self.lock, "wb").close()
                    os.chmod(self.lock, mode)
                holder = None
                if attack == "hold after":
                    pass  # tried once the door has been at the file, below
                elif attack == "plant":
                    subprocess.run([*AS_NOBODY, "sh", "-c", "printf '\\r\\n+abcdefgh  99999 ,PLANTED\\036\\r\\n' >>"
                                    + self.lock], check=True)
                else:
                    subprocess.run([*AS_NOBODY, "sh", "-c", f"printf ' 99999 ,PLANTED\\r\\n' >{self.work}/.Tilhunt.ADD.abcdef"],
                                   check=True)
                node = Node(self, 1, "FIRST CALLER")
                node.caller.types(b"3\r")
                shown = SORRY if attack == "plant" else "Top Ten Scores"
                self.assertTrue(node.caller.wait_for(shown), node.caller.received[-400:])
                self.assertNotIn("PLANTED", self.names_in_the_list())
                if attack == "hold after":
                    # An older door's lock file: the door's user's own and nobody can have put
                    # anything in it, so it is made the user's alone, said once, and used.
                    self.assertIn("First Caller", self.names_in_the_list())
                    self.assertIn("had mode 644, which let other users hold the turn; the door made it 600",
                                  self.log())
                    self.assertEqual(os.stat(self.lock).st_mode & 0o777, 0o600)
                    holder = Holder(self.lock, AS_NOBODY)
                    self.assertEqual(holder.said, "Permission denied")
                    holder.let_go()
                    holder = None
                elif mode is not None:
                    self.assertIn(f"its mode {mode:o} lets other users open it", self.log())
                else:
                    self.assertIn(".Tilhunt.ADD.abcdef belongs to another user", self.log())
                    self.assertFalse(os.path.exists(os.path.join(self.work, ".Tilhunt.ADD.abcdef")))
                node.door.send_signal(signal.SIGHUP)
                self.assertEqual(node.ended_within(DEADLINE), 0)
                self.assertTrue(node.drop_file_written())
                node.close()
                if holder is not None:
                    holder.let_go()
        # A lock file the door makes is its user's alone: nobody cannot even open it.
        os.unlink(self.lock)
        node = Node(self, 2, "SECOND CALLER")
        node.caller.types(b"3\r")
        self.assertTrue(node.caller.wait_for("Top Ten Scores"))
        self.assertEqual(os.stat(self.lock).st_mode & 0o777, 0o600)
        refused = Holder(self.lock, AS_NOBODY)
        refused.let_go()
        self.assertEqual(refused.said, "Permission denied")

    def test_hang_up_ends_the_wait_and_the_next_holder_enters_the_scores(self):
        open(self.lock, "wb").close()
        os.chmod(self.lock, 0o600)
        holder = Holder(self.lock)  # the door's own user: a node that is stuck in its turn
        self.assertEqual(holder.said, "held")
        self.addCleanup(holder.let_go)
        names = ["SCOREBOARD ONE", "SCOREBOARD TWO", "FAREWELL THREE"]
        nodes = [Node(self, n + 1, name) for n, name in enumerate(names)]
        for node, keys in zip(nodes, (b"3\r", b"3\r", b"q\r")):
            node.caller.types(keys)
        # Each waits with its score handed in.
        end = time.monotonic() + DEADLINE
        while not all(name.encode() in self.lock_bytes() for name in names):
            self.assertLess(time.monotonic(), end, "the scores were not handed in")
            for node in nodes:
                node.caller.pump(0.05)
        for node in nodes:
            self.assertIsNone(node.door.poll(), "a node did not wait for the turn")
            node.door.send_signal(signal.SIGHUP)
        for node, name in zip(nodes, names):
            self.assertEqual(node.ended_within(HANG_UP_ENDS_WITHIN), 0, f"{name}: SIGHUP did not end the wait")
            self.assertTrue(node.drop_file_written(), name)
        holder.let_go()
        self.assertNotIn("Line 9910", self.log())
        nodes.append(Node(self, 4, "NEXT CALLER"))
        nodes[-1].caller.types(b"3\r")
        self.assertTrue(nodes[-1].caller.wait_for("Top Ten Scores"))
        self.assertEqual(sorted(self.names_in_the_list()[:4]),
                         ["Farewell Three", "Next Caller", "Scoreboard One", "Scoreboard Two"])

    def test_a_turn_held_past_the_limit_is_logged_and_the_call_goes_on(self):
        open(self.lock, "wb").close()
        os.chmod(self.lock, 0o600)
        holder = Holder(self.lock)
        self.assertEqual(holder.said, "held")
        node = Node(self, 1, "PATIENT CALLER")
        node.caller.types(b"3\r")
        end = time.monotonic() + WAIT_LIMIT + DEADLINE
        while not node.caller.shows(SORRY) and time.monotonic() < end:
            node.caller.pump(0.2)
        self.assertTrue(node.caller.shows(SORRY), node.caller.received[-400:])
        log = self.log()
        self.assertIn("Gatehouse: ERROR #  24  in Line 9910 ", log)
        self.assertIn(f"process {holder.process.pid} of user ", log)
        self.assertIn(f"has held the turn for over {WAIT_LIMIT} seconds", log)
        holder.let_go()
        node.caller.types(b"\r")
        self.assertTrue(node.caller.wait_for("Please Make Your Selection?"))
        node.caller.types(b"3\r")
        self.assertTrue(node.caller.wait_for("Top Ten Scores"))
        self.assertEqual(self.names_in_the_list().count("Patient Caller"), 1)

    def test_files_too_long_to_read(self):
        # Sparse: four gigabytes that take no disk, and that the door must not take into memory.
        for name in ("Tilhunt.LCK", "Tilhunt.BUL"):
            with self.subTest(name):
                for old in ("Tilhunt.LCK", "GHOUSE.ERR"):
                    if os.path.exists(os.path.join(self.work, old)):
                        os.unlink(os.path.join(self.work, old))
                path = os.path.join(self.work, name)
                with open(path, "wb") as f:
                    f.truncate(4 << 30)
                os.chmod(path, 0o600)
                node = Node(self, 1, "FIRST CALLER")
                node.caller.types(b"3\r")
                if name == "Tilhunt.LCK":
                    # Refused like any lock file the door did not make: the call goes on.
                    self.assertTrue(node.caller.wait_for(SORRY), node.caller.received[-400:])
                    self.assertIn("it is 4294967296 bytes long", self.log())
                    node.door.send_signal(signal.SIGHUP)
                    self.assertEqual(node.ended_within(DEADLINE), 0)
                    self.assertTrue(node.drop_file_written())
                else:
                    # A score file that cannot be read is a run-time failure: the error trap.
                    self.assertEqual(node.ended_within(DEADLINE), 0)
                    self.assertIn("Gatehouse: ERROR #  14  in Line 9910 ", self.log())
                    self.assertIn("longer than the 16 MiB any file the door reads may be", self.log())
                node.close()
                os.unlink(path)


if __name__ == "__main__":
    unittest.main(verbosity=2)
