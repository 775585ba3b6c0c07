"""A BBS that forks its doors onto a pty, with the door set up without "/FD": DOOR.SYS says
COM1, and COM1 is a pty that nobody answers. The pty the door was started on is the caller's
line, not the sysop's console: no byte of the sysop's view reaches it, the sysop's keys typed
there (F5, the shell) start nothing, Ctrl-C does not end the door, and GHOUSE.ERR says why."""

import fcntl
import os
import pty
import select
import shutil
import signal
import stat
import struct
import sys
import tempfile
import termios
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import BINARY, DEADLINE, OLD, door_sys, write_config, write_lines  # noqa: E402

F5 = b"\x1b[15~"
NOTICE = b"the caller seems to be on standard input and /FD seems to be missing"


class ForgottenFd(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp()
        self.door_sys = write_lines(os.path.join(self.work, "DOOR.SYS"), door_sys(), old=True)
        self.config = write_config(os.path.join(self.work, "tilehunt.cfg"), f"{self.work}/DOOR.SYS", "Pty BBS")
        self.marker = os.path.join(self.work, "shell-started")
        self.shell = os.path.join(self.work, "shell")
        with open(self.shell, "w") as f:
            f.write(f"#!/bin/sh\ntouch {self.marker}\n")
        os.chmod(self.shell, stat.S_IRWXU)

    def tearDown(self):
        shutil.rmtree(self.work)

    def log(self):
        try:
            with open(os.path.join(self.work, "GHOUSE.ERR"), "rb") as f:
                return f.read()
        except FileNotFoundError:
            return b""

    def call(self, com1_answers):
        """One call; with com1_answers, a terminal on COM1 answers the probe, so that the door
        waits at the title (where the sysop's keys are served) until the BBS ends the call."""
        com1, com1_slave = os.openpty()
        com1_path = os.ttyname(com1_slave)
        os.close(com1_slave)
        env = dict(os.environ, TERM="xterm", GATEHOUSE_COM1=com1_path, SHELL=self.shell)
        pid, caller = pty.fork()
        if pid == 0:  # the BBS's child: the door on the pty, without "/FD"; the caller's screen is 80x25
            fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
            os.chdir(self.work)
            os.execve(BINARY, [BINARY, self.config], env)
        received, status, typed_at, ended = b"", None, None, False
        try:
            start = time.monotonic()
            while status is None and time.monotonic() < start + DEADLINE:
                now = time.monotonic()
                # Once the door has settled: told the sysop, or had time to start a view.
                if typed_at is None and (NOTICE in self.log() or now > start + 2):
                    os.write(caller, F5 + b"\x03" + F5)  # the shell key, Ctrl-C, the shell key
                    typed_at = now
                if com1_answers and typed_at is not None and now > typed_at + 1.5 and not ended:
                    os.kill(pid, signal.SIGTERM)  # the BBS ends the call
                    ended = True
                ready, _, _ = select.select([caller, com1], [], [], 0.1)
                for fd in ready:
                    try:
                        data = os.read(fd, 4096)
                    except OSError:
                        continue
                    if fd == caller:
                        received += data
                    elif com1_answers and b"\x1b[6n" in data:
                        os.write(com1, b"\x1b[12;40R")
                done, code = os.waitpid(pid, os.WNOHANG)
                if done:
                    status = code
            self.assertIsNotNone(status, "the door did not end")
        finally:
            if status is None:
                os.kill(pid, signal.SIGKILL)
                os.waitpid(pid, 0)
            os.close(caller)
            os.close(com1)
        self.assertIsNotNone(typed_at)
        self.assertEqual(os.waitstatus_to_exitcode(status), 0, "ended by the caller's keys")
        self.assertNotIn(b"\x1b", received, "the sysop's view reached the caller")
        self.assertNotIn(b"Tilehunt", received)
        self.assertFalse(os.path.exists(self.marker), "the caller started the sysop's shell")
        self.assertEqual(self.log().count(NOTICE), 1, self.log())
        self.assertGreater(os.stat(self.door_sys).st_mtime, OLD, "DOOR.SYS is written back")

    def test_com1_that_nobody_answers(self):
        self.call(com1_answers=False)

    def test_com1_that_answers_and_a_door_waiting_at_the_title(self):
        self.call(com1_answers=True)

if __name__ == "__main__":
    unittest.main()
