"""A remote call on COM1, where COM1 is one end of a pty pair that socat makes and the test
plays the caller's terminal (pyte) on the other end."""

import os
import select
import shutil
import signal
import subprocess
import tempfile
import time
import unittest

import pyte

BINARY = os.path.abspath(os.environ.get("TILEHUNT_BIN", "build/tilehunt"))
DEADLINE = 20  # seconds for any one wait

DOOR_SYS = [
    "COM1:", "19200", "8", "1", "19200", "Y", "N", "N", "N", "JOHN SMITH", "Springfield, IL",
    "217-555-1212", "217-555-3434", "SECRET", "100", "42", "12/31/93", "3600", "60", "GR", "24",
    "N", "1,2,3", "1", "01/01/99", "17", "Z", "5", "12", "100", "1000", "05/12/70"]


class Caller:
    """The caller's terminal on its end of the line: answers the cursor-position request."""

    def __init__(self, path=None, fd=None):
        self.fd = fd if fd is not None else os.open(path, os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)
        self.screen = pyte.Screen(80, 25)
        self.stream = pyte.ByteStream(self.screen)
        self.received = b""
        self.answered = 0
        self.answers_probe = True

    def pump(self, timeout):
        ready, _, _ = select.select([self.fd], [], [], timeout)
        if not ready:
            return
        try:
            data = os.read(self.fd, 65536)
        except OSError:
            return
        if b"\x1b[6n" in data and self.answers_probe:
            os.write(self.fd, b"\x1b[12;40R")
            self.answered += 1
        self.received += data
        self.stream.feed(data)

    def shows(self, text):
        return any(text in line for line in self.screen.display)

    def wait_for(self, text):
        end = time.monotonic() + DEADLINE
        while time.monotonic() < end:
            if self.shows(text):
                return True
            self.pump(0.2)
        return False

    def types(self, data):
        os.write(self.fd, data)

    def close(self):
        os.close(self.fd)


class RemoteCall(unittest.TestCase):
    def setUp(self):
        if not shutil.which("socat"):
            self.skipTest("socat is not installed")
        self.work = tempfile.mkdtemp()
        os.makedirs(os.path.join(self.work, "node1"))
        self.door_sys = os.path.join(self.work, "node1", "door.sys")
        with open(self.door_sys, "wb") as f:
            f.write(b"".join(line.encode() + b"\r\n" for line in DOOR_SYS))
        source = os.environ.get("TILEHUNT_SOURCE", os.path.dirname(os.path.dirname(os.path.dirname(BINARY))))
        shutil.copy(os.path.join(source, "data", "worddata.dat"), os.path.join(self.work, "worddata.dat"))
        self.config = os.path.join(self.work, "tilehunt.cfg")
        with open(self.config, "wb") as f:
            f.write(f"{self.work}/NODE1/DOOR.SYS\r\nE2E BBS\r\nSam\r\nSysop\r\n".encode())
        self.com1 = os.path.join(self.work, "com1")
        line = os.path.join(self.work, "line")
        self.socat = subprocess.Popen(
            ["socat", f"PTY,raw,echo=0,link={self.com1}", f"PTY,raw,echo=0,link={line}"],
            stderr=subprocess.DEVNULL)
        end = time.monotonic() + DEADLINE
        while not (os.path.exists(self.com1) and os.path.exists(line)):
            self.assertLess(time.monotonic(), end, "socat made no pty pair")
            time.sleep(0.05)
        self.caller = Caller(line)
        env = dict(os.environ, GATEHOUSE_COM1=self.com1, TERM="dumb")
        # Standard input is a pipe: its bytes are the sysop's keys.
        self.door = subprocess.Popen([BINARY, self.config], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE, cwd=self.work, env=env)

    def tearDown(self):
        for p in (self.door, self.socat):
            if p.poll() is None:
                p.kill()
                p.wait()
        self.door.stdin.close()
        self.door.stdout.close()
        self.door.stderr.close()
        self.caller.close()
        shutil.rmtree(self.work)

    def wait_for_exit(self):
        end = time.monotonic() + DEADLINE
        while self.door.poll() is None and time.monotonic() < end:
            self.caller.pump(0.2)
        self.assertIsNotNone(self.door.poll(), "the door did not end")
        self.assertEqual(self.door.returncode, 0, self.door.stderr.read())

    def door_sys_lines(self):
        with open(self.door_sys, "rb") as f:
            return f.read().split(b"\r\n")

    def reach_menu(self):
        self.assertTrue(self.caller.wait_for("The Game of Big & Small Words"), self.caller.received[-400:])
        self.assertEqual(self.caller.answered, 1, "one probe answered is enough")
        self.caller.types(b"\r")
        self.assertTrue(self.caller.wait_for("Main Menu"))

    def test_sysop_ends_the_call_with_goodbye(self):
        self.reach_menu()
        self.door.stdin.write(b"\x00B")  # F8 as the PC reports it
        self.door.stdin.flush()
        self.assertTrue(self.caller.wait_for("Thank you for using Tilehunt"), self.caller.received[-400:])
        self.assertTrue(self.caller.wait_for("Please wait while E2E BBS reloads."))
        self.wait_for_exit()
        lines = self.door_sys_lines()
        self.assertEqual(lines[9], b"JOHN SMITH")
        self.assertIn(int(lines[18]), (59, 60), "minutes left written back")
        self.assertFalse(os.path.exists(os.path.join(self.work, "GHOUSE.ERR")))

    def test_whole_call_from_title_to_farewell(self):
        self.reach_menu()
        self.caller.types(b"1\r")
        self.assertTrue(self.caller.wait_for("This is the word to decipher"), self.caller.received[-400:])
        self.caller.types(b"ZZZ\r")
        self.assertTrue(self.caller.wait_for("Sorry this is Incorrect!"))
        self.caller.types(b"\r")
        self.assertTrue(self.caller.wait_for("Small Words are?<Q=Quit>"))
        self.caller.types(b"Q\r")
        self.assertTrue(self.caller.wait_for("Please Make Your Selection?"))
        self.caller.types(b"Q\r")
        self.assertTrue(self.caller.wait_for("Would you like to see the Top Ten List?"))
        self.caller.types(b"n")
        self.assertTrue(self.caller.wait_for("Thanks for playing TileHunt"))
        self.assertTrue(self.caller.wait_for("Thank you for using Tilehunt"))
        self.wait_for_exit()
        lines = self.door_sys_lines()
        self.assertEqual(lines[9], b"JOHN SMITH")
        self.assertIn(int(lines[18]), (59, 60), "minutes left written back")
        self.assertTrue(os.path.exists(os.path.join(self.work, "Tilhunt.BUL")), "the score was submitted")
        self.assertFalse(os.path.exists(os.path.join(self.work, "GHOUSE.ERR")))

    def test_a_terminal_that_never_answers_gets_the_ansi_required_screen(self):
        self.caller.answers_probe = False
        self.assertTrue(self.caller.wait_for("You must be Ansi Compatible to play this game!"),
                        self.caller.received[-400:])
        self.wait_for_exit()
        self.assertNotIn(b"Main Menu", self.caller.received)
        self.assertEqual(self.door_sys_lines()[9], b"JOHN SMITH")

    def test_caller_gone_mid_game_ends_the_call_within_three_seconds(self):
        self.reach_menu()
        self.caller.types(b"1\r")
        self.assertTrue(self.caller.wait_for("This is the word to decipher"))
        with open(self.door_sys, "wb") as f:
            f.write(b"".join(line.encode() + b"\r\n" for line in DOOR_SYS[:18] + ["stale"] + DOOR_SYS[19:]))
        self.socat.kill()  # the caller's side is gone at once
        self.socat.wait()
        gone = time.monotonic()
        while self.door.poll() is None and time.monotonic() < gone + DEADLINE:
            time.sleep(0.02)
        self.assertIsNotNone(self.door.poll(), "the door did not notice the caller had gone")
        self.assertLess(time.monotonic() - gone, 3.0)
        self.assertEqual(self.door.returncode, 0)
        lines = self.door_sys_lines()
        self.assertEqual(len(lines), len(DOOR_SYS) + 1, "the drop file is whole")
        self.assertNotEqual(lines[18], b"stale", "the drop file is written back")
        self.assertFalse(os.path.exists(os.path.join(self.work, "GHOUSE.ERR")))

    def test_carrier_loss_ends_the_call_and_writes_the_drop_file(self):
        self.reach_menu()
        with open(self.door_sys, "wb") as f:
            f.write(b"".join(line.encode() + b"\r\n" for line in DOOR_SYS[:18] + ["stale"] + DOOR_SYS[19:]))
        self.socat.send_signal(signal.SIGTERM)  # the modem hangs up
        self.socat.wait()
        end = time.monotonic() + DEADLINE
        while self.door.poll() is None and time.monotonic() < end:
            time.sleep(0.1)
        self.assertIsNotNone(self.door.poll(), "the door did not notice the hang-up")
        self.assertEqual(self.door.returncode, 0)
        self.assertNotEqual(self.door_sys_lines()[18], b"stale", "the drop file is written back")
        self.assertFalse(os.path.exists(os.path.join(self.work, "GHOUSE.ERR")))
        self.assertNotIn(b"Thank you", self.caller.received)


if __name__ == "__main__":
    unittest.main(verbosity=2)
