"""A remote call on COM1, where COM1 is one end of a pty pair that socat makes and the test
plays the caller's terminal (pyte) on the other end."""

import os
import signal
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import DEADLINE, RemoteCallFixture, door_sys  # noqa: E402


class RemoteCall(RemoteCallFixture, unittest.TestCase):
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
        read = os.stat(self.door_sys).st_ino
        self.socat.kill()  # the caller's side is gone at once
        self.socat.wait()
        gone = time.monotonic()
        while self.door.poll() is None and time.monotonic() < gone + DEADLINE:
            time.sleep(0.02)
        self.assertIsNotNone(self.door.poll(), "the door did not notice the caller had gone")
        self.assertLess(time.monotonic() - gone, 3.0)
        self.assertEqual(self.door.returncode, 0)
        lines = self.door_sys_lines()
        self.assertEqual(len(lines), len(door_sys()) + 1, "the drop file is whole")
        self.assertNotEqual(os.stat(self.door_sys).st_ino, read, "the drop file is written back")
        self.assertFalse(os.path.exists(os.path.join(self.work, "GHOUSE.ERR")))

    def test_carrier_loss_ends_the_call_and_writes_the_drop_file(self):
        self.reach_menu()
        read = os.stat(self.door_sys).st_ino
        self.socat.send_signal(signal.SIGTERM)  # the modem hangs up
        self.socat.wait()
        end = time.monotonic() + DEADLINE
        while self.door.poll() is None and time.monotonic() < end:
            time.sleep(0.1)
        self.assertIsNotNone(self.door.poll(), "the door did not notice the hang-up")
        self.assertEqual(self.door.returncode, 0)
        self.assertNotEqual(os.stat(self.door_sys).st_ino, read, "the drop file is written back (a new file renamed over it)")
        self.assertFalse(os.path.exists(os.path.join(self.work, "GHOUSE.ERR")))
        self.assertNotIn(b"Thank you", self.caller.received)


if __name__ == "__main__":
    unittest.main(verbosity=2)
