"""A door started on a pty the way forkpty BBSes start it: the pty is the door's standard
input, output and error and its controlling terminal, left cooked, and DOOR32.SYS says comm
type 0 with handle -1. Keys arrive one at a time without Enter and are echoed once; the
sysop's view never appears on the caller's line; the pty is cooked again after the door."""

import os
import pty
import shutil
import sys
import tempfile
import termios
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import BINARY, DEADLINE, Caller, wait_pid, write_config  # noqa: E402

PROMPT = "Please Make Your Selection? "


class ForkptyDoor(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp()
        with open(os.path.join(self.work, "door32.sys"), "wb") as f:
            f.write(b"0\r\n-1\r\n115200\r\nPty BBS 2.0\r\n3\r\nPat Pty\r\npat\r\n20\r\n45\r\n1\r\n4\r\n")
        self.config = write_config(os.path.join(self.work, "tilehunt.cfg"), f"{self.work}/DOOR32.SYS", "Pty BBS")

    def tearDown(self):
        shutil.rmtree(self.work)

    def test_keys_one_at_a_time_echoed_once(self):
        pid, master = pty.fork()
        if pid == 0:  # the BBS's child: the door on the pty, with a terminal type a view could use
            os.chdir(self.work)
            # As the pty was handed over; read here, because the door may have made it raw by
            # the time the parent looks.
            with open("lflag", "w") as f:
                f.write(str(termios.tcgetattr(0)[3]))
            os.execve(BINARY, [BINARY, self.config], dict(os.environ, TERM="xterm", COLUMNS="80", LINES="25"))
        caller = Caller(fd=master)
        waited = False
        try:
            self.assertTrue(caller.wait_for("The Game of Big & Small Words"), caller.received[-400:])
            with open(os.path.join(self.work, "lflag")) as f:
                cooked = int(f.read())
            self.assertTrue(cooked & termios.ECHO and cooked & termios.ICANON, "forkpty leaves it cooked")
            caller.types(b"\r")
            self.assertTrue(caller.wait_for(PROMPT.rstrip()), "\n".join(caller.screen.display))
            self.assertNotIn(b"HOME=Help", caller.received, "the sysop's status area reached the caller")
            self.assertNotIn(b"\x1b[?1049h", caller.received, "curses started on the caller's line")
            raw = termios.tcgetattr(master)
            self.assertFalse(raw[3] & (termios.ECHO | termios.ICANON), "raw for the call")

            caller.types(b"x")  # no Enter
            self.assertTrue(caller.wait_for(PROMPT + "x"), "\n".join(caller.screen.display))
            row = next(line for line in caller.screen.display if PROMPT in line)
            self.assertEqual(row[row.index(PROMPT) + len(PROMPT):].rstrip(), "x", "echoed exactly once")
            caller.types(b"\b")
            end = time.monotonic() + DEADLINE
            while any(PROMPT + "x" in line for line in caller.screen.display) and time.monotonic() < end:
                caller.pump(0.1)
            caller.types(b"q\r")
            self.assertTrue(caller.wait_for("Would you like to see the Top Ten List?"))
            caller.types(b"n")
            self.assertTrue(caller.wait_for("Please wait while Pty BBS reloads."))
            status, waited = wait_pid(pid, caller), True
            self.assertIsNotNone(status, "the door did not end")
            self.assertEqual(status, 0)
            after = termios.tcgetattr(master)
            self.assertEqual(after[3], cooked, "the pty is cooked again")
            self.assertFalse(os.path.exists(os.path.join(self.work, "GHOUSE.ERR")))
        finally:
            if not waited:
                os.kill(pid, 9)
                os.waitpid(pid, 0)
            caller.close()


if __name__ == "__main__":
    unittest.main(verbosity=2)
