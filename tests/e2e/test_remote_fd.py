"""A call through the connection the BBS opened ("/FD"): the door's standard input and output
are the caller's line, a socket pair in one test and a pty in the other (as a BBS that runs
its doors on a pseudo-terminal does). The caller hangs up; the door writes DOOR.SYS back."""

import fcntl
import os
import pty
import socket
import struct
import subprocess
import sys
import tempfile
import termios
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_remote_pty import BINARY, DEADLINE, DOOR_SYS, Caller  # noqa: E402


class BbsConnection(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.TemporaryDirectory()
        work = self.work.name
        os.makedirs(os.path.join(work, "node1"))
        self.door_sys = os.path.join(work, "node1", "door.sys")
        with open(self.door_sys, "wb") as f:
            f.write(b"".join(line.encode() + b"\r\n" for line in DOOR_SYS))
        os.utime(self.door_sys, (946684800, 946684800))  # an old file: a rewrite shows
        self.config = os.path.join(work, "tilehunt.cfg")
        with open(self.config, "wb") as f:
            f.write(f"{work}/NODE1/DOOR.SYS\r\nFD BBS\r\nSam\r\nSysop\r\n".encode())

    def tearDown(self):
        self.work.cleanup()

    def call(self, door_end, caller, env):
        # A session of its own, as a BBS daemon's door has: no controlling terminal, so the
        # sysop's view cannot go to the terminal the tests run in.
        door = subprocess.Popen([BINARY, self.config, "/FD"], stdin=door_end, stdout=door_end,
                                stderr=subprocess.PIPE, cwd=self.work.name, env=env, start_new_session=True)
        try:
            self.assertTrue(caller.wait_for("The Game of Big & Small Words"), caller.received[-400:])
            self.assertNotIn(b"HOME=Help", caller.received, "the sysop's status area reached the caller")
            caller.types(b"\r")
            self.assertTrue(caller.wait_for("Main Menu"), "\n".join(caller.screen.display))
            caller.close()  # the caller hangs up
            door.wait(timeout=DEADLINE)
        finally:
            if door.poll() is None:
                door.kill()
                door.wait()
        self.assertEqual(door.returncode, 0, door.stderr.read())
        door.stderr.close()
        self.assertGreater(os.stat(self.door_sys).st_mtime, 946684800, "the drop file is written back")
        with open(self.door_sys, "rb") as f:
            self.assertEqual(f.read().split(b"\r\n")[9], b"JOHN SMITH")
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
