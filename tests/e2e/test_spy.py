"""The sysop's window on a node: a remote call on COM1 (a socat pty pair and a pyte caller)
watched and worked from `tilehunt --spy` in tmux panes, and the socket's guard against other
users and doors that were killed."""

import os
import re
import signal
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import BINARY, DEADLINE, Pane, RemoteCallFixture  # noqa: E402

# Row 25 ends with the minutes left and the time of day.
TIME_LEFT = re.compile(r"(\d+) (\d\d:\d\d) *$")

os.environ.pop("GATEHOUSE_SPY_DIR", None)  # the default: "spy" in the door's working directory


class SpyOnRemoteCall(RemoteCallFixture, unittest.TestCase):
    def socket_path(self):
        return os.path.join(self.work, "spy", "node1.sock")

    def viewer(self, keep=True):
        pane = Pane(f"{BINARY} --spy", 80, 25, cwd=self.work, keep=keep)
        self.addCleanup(pane.close)
        return pane

    def wait_until(self, condition, what):
        """Keeps the caller's terminal answering while the door works."""
        end = time.monotonic() + DEADLINE
        while not condition():
            self.assertLess(time.monotonic(), end, f"timed out waiting for {what}")
            self.caller.pump(0.05)

    def time_left(self, pane):
        m = TIME_LEFT.search(pane.rows()[24])
        self.assertIsNotNone(m, pane.rows()[24])
        return int(m.group(1)), m.group(2)

    def test_sysop_watches_and_works_the_call(self):
        self.reach_menu()
        watcher, second = self.viewer(), self.viewer(keep=False)
        for pane in (watcher, second):
            rows = pane.wait_for_text("Please Make Your Selection?")
            self.assertIn("Main Menu", "".join(rows))
            self.assertIn("JOHN SMITH", rows[23], "the status line is shown too")
            self.assertIn("HOME=Help", rows[24])
        mode = os.stat(self.socket_path()).st_mode
        self.assertEqual(mode & 0o777, 0o600)
        self.assertEqual(os.stat(os.path.dirname(self.socket_path())).st_mode & 0o777, 0o700)

        # A viewer that is killed takes nothing with it.
        os.kill(second.pid(), signal.SIGKILL)

        before, clock = self.time_left(watcher)
        watcher.send("Up")
        self.wait_until(lambda: self.time_left(watcher)[0] >= before + 4, "five more minutes")
        after, now = self.time_left(watcher)
        # A minute may turn between the two readings.
        self.assertIn(after - before, (5,) if now == clock else (4, 5), (before, clock, after, now))
        self.assertIsNone(self.door.poll())

        watcher.send("F10")
        self.wait_until(lambda: any("Sysop CHAT active" in r for r in watcher.rows()), "the chat")
        self.caller.types(b"hello from the caller")
        self.wait_until(lambda: any("hello from the caller" in r for r in watcher.rows()), "the caller's typing")
        watcher.send("-l", "sysop here")
        self.wait_until(lambda: self.caller.shows("sysop here"), "the sysop's typing on the line")
        watcher.send("Escape")
        self.wait_until(lambda: any("Sysop CHAT ended" in r for r in watcher.rows()), "the chat to end")

        # The door has no terminal of its own: F5 finds no shell to run, says so to the sysop
        # and tells the caller nothing.
        watcher.send("F5")
        self.wait_until(lambda: "No local shell" in watcher.rows()[24], "the sysop told there is no shell")
        self.assertNotIn(b"Sysop has exited", self.caller.received)

        watcher.send("F8")
        self.assertTrue(self.caller.wait_for("Thank you for using Tilehunt"), self.caller.received[-400:])
        self.wait_for_exit()
        self.assertEqual(watcher.wait_exit(), 0)
        watcher.wait_for_text("The door on node 1 has ended.")
        self.assertFalse(os.path.exists(self.socket_path()), "the door takes its socket away")

    def test_another_user_is_refused_and_leaving_keeps_the_call(self):
        self.reach_menu()
        self.wait_until(lambda: os.path.exists(self.socket_path()), "the socket")
        # Let another user as far as the socket itself: first its mode, then the peer check,
        # must stop them.
        os.chmod(self.work, 0o711)
        os.chmod(os.path.dirname(self.socket_path()), 0o711)
        knock = ("import socket, sys\n"
                 "s = socket.socket(socket.AF_UNIX)\n"
                 "s.settimeout(%d)\n"
                 "try:\n"
                 "    s.connect(sys.argv[1])\n"
                 "except PermissionError:\n"
                 "    print('no entry'); sys.exit()\n"
                 "print('got', repr(s.recv(100)))\n" % DEADLINE)
        for mode, answer in ((0o600, "no entry"), (0o666, "got b''")):
            os.chmod(self.socket_path(), mode)
            result = subprocess.run([sys.executable, "-c", knock, self.socket_path()], user="nobody",
                                    capture_output=True, text=True, timeout=DEADLINE)
            self.assertEqual(result.stdout.strip(), answer, result.stderr)
        os.chmod(self.socket_path(), 0o600)

        watcher = self.viewer()
        watcher.wait_for_text("Please Make Your Selection?")
        watcher.send("C-]")
        self.assertEqual(watcher.wait_exit(), 0)
        watcher.wait_for_text("Left node 1; its call goes on.")
        self.assertIsNone(self.door.poll())
        self.caller.types(b"3")  # the call goes on: the caller's keys are still read
        self.assertTrue(self.caller.wait_for("Please Make Your Selection? 3"), self.caller.received[-400:])

    def test_a_killed_door_leaves_no_node_behind(self):
        self.reach_menu()
        self.wait_until(lambda: os.path.exists(self.socket_path()), "the socket")
        listed = subprocess.run([BINARY, "--spy", "2"], cwd=self.work, capture_output=True, text=True,
                                timeout=DEADLINE)
        self.assertEqual(listed.returncode, 1)
        self.assertIn("no door is running on node 2", listed.stderr)
        self.assertIn("A door is running on node 1.", listed.stderr)

        self.door.kill()
        self.door.wait()
        self.assertTrue(os.path.exists(self.socket_path()), "a killed door can not clean up")
        listed = subprocess.run([BINARY, "--spy"], cwd=self.work, capture_output=True, text=True,
                                timeout=DEADLINE)
        self.assertEqual(listed.returncode, 1)
        self.assertIn("No door is running", listed.stderr)
        self.assertFalse(os.path.exists(self.socket_path()), "the stale socket is removed")


class UnsafeSpyDirectory(unittest.TestCase):
    def test_the_door_says_why_and_carries_on(self):
        work = tempfile.TemporaryDirectory()
        self.addCleanup(work.cleanup)
        # Anybody could put a socket of their own in here.
        shared = os.path.join(work.name, "shared")
        os.mkdir(shared)
        os.chmod(shared, 0o777)
        with Pane(f"{BINARY} LOCAL", 80, 25, cwd=work.name, env={"GATEHOUSE_SPY_DIR": shared}) as pane:
            pane.wait_for_text(f"Node 1 can not be watched: {shared} may be changed by other users")
            pane.wait_for_text("Welcome to TileHunt")
            self.assertEqual(os.listdir(shared), [])
            pane.send("Enter")
            pane.wait_for_text("Please Make Your Selection?")
            pane.send("F8")
            self.assertEqual(pane.wait_exit(), 0)


if __name__ == "__main__":
    unittest.main(verbosity=2)
