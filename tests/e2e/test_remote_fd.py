"""A call through the connection the BBS opened ("/FD"): the door's standard input and output
are the caller's line, a socket pair in one test and a pty in the other (as a BBS that runs
its doors on a pseudo-terminal does). The caller hangs up; the door writes DOOR.SYS back."""

import fcntl
import os
import pty
import socket
import struct
import sys
import tempfile
import termios
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import DEADLINE, OLD, Caller, bbs_node, door_process, read_lines  # noqa: E402


class BbsConnection(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.TemporaryDirectory()
        self.door_sys, self.config = bbs_node(self.work.name, "FD BBS", old=True)

    def tearDown(self):
        self.work.cleanup()

    def call(self, door_end, caller, env):
        # A session of its own, as a BBS daemon's door has: no controlling terminal, so the
        # sysop's view cannot go to the terminal the tests run in.
        with door_process([self.config, "/FD"], stdin=door_end, stdout=door_end, cwd=self.work.name, env=env,
                          start_new_session=True) as door:
            self.assertTrue(caller.wait_for("The Game of Big & Small Words"), caller.received[-400:])
            self.assertNotIn(b"HOME=Help", caller.received, "the sysop's status area reached the caller")
            caller.types(b"\r")
            self.assertTrue(caller.wait_for("Main Menu"), "\n".join(caller.screen.display))
            caller.close()  # the caller hangs up
            door.wait(timeout=DEADLINE)
        self.assertEqual(door.returncode, 0, door.errors)
        self.assertGreater(os.stat(self.door_sys).st_mtime, OLD, "the drop file is written back")
        self.assertEqual(read_lines(self.door_sys)[9], b"JOHN SMITH")
        self.assertFalse(os.path.exists(os.path.join(self.work.name, "GHOUSE.ERR")))

    def test_socket_pair(self):
        ours, theirs = socket.socketpair()
        caller = Caller(fd=os.dup(ours.fileno()))
        ours.close()
        try:
            self.call(theirs.fileno(), caller, dict(os.environ, TERM="dumb"))
        finally:
            theirs.close()

    def test_pseudo_terminal_with_a_usable_terminal_type(self):
        master, slave = pty.openpty()
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))  # big enough for a view
        caller = Caller(fd=master)
        try:
            self.call(slave, caller, dict(os.environ, TERM="xterm"))
        finally:
            os.close(slave)


if __name__ == "__main__":
    unittest.main(verbosity=2)
