"""A puzzle of the bundled German file played to a hit with an umlaut word, by a caller whose
terminal is code page 437 (the door's default stream) and by one whose terminal is UTF-8
(GATEHOUSE_CHARSET=utf8): each types the word in small letters in its own encoding, and the
play screen shows it upper-cased by the game's rule, umlaut and all. The caller is a pyte
terminal on a socket pair ("/FD")."""

import os
import socket
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import DEADLINE, SOURCE, Terminal, bbs_node, door_process  # noqa: E402

GERMAN = os.path.join(SOURCE, "data", "worddata-de.dat")
RECORD = 61  # SCHÖPFKELLE: ELF EKEL ELLE FELL HELL KLEE SEHE CHEFS KELCH KÖCHE


class GermanPuzzle(unittest.TestCase):
    def play(self, charset, utf8, answer):
        work = tempfile.TemporaryDirectory()
        self.addCleanup(work.cleanup)
        _, config = bbs_node(work.name, "FD BBS")
        with open(GERMAN, "rb") as f:
            f.seek((RECORD - 1) * 75)
            puzzle = f.read(75)
        self.assertEqual(puzzle[:11].decode("cp437"), "SCHÖPFKELLE")
        with open(os.path.join(work.name, "worddata.dat"), "wb") as f:
            f.write(puzzle)

        ours, theirs = socket.socketpair()
        terminal = Terminal(os.dup(ours.fileno()), utf8)
        ours.close()
        env = dict(os.environ, TERM="dumb", GATEHOUSE_CHARSET=charset)
        with door_process([config, "/FD"], stdin=theirs, stdout=theirs, cwd=work.name, env=env,
                          start_new_session=True) as door:
            theirs.close()
            screen = lambda: "\n".join(terminal.screen.display)  # noqa: E731
            self.assertTrue(terminal.wait_for("Press (ENTER) to Continue"), screen())
            terminal.types(b"\r")
            self.assertTrue(terminal.wait_for("Please Make Your Selection?"), screen())
            terminal.types(b"1\r")
            self.assertTrue(terminal.wait_for("Small Words are?<Q=Quit>"), screen())
            self.assertIn("SCHÖPFKELLE", terminal.screen.display[9])
            terminal.types(answer + b"\r")
            self.assertTrue(terminal.wait_for("You won 50 points"), screen())
            # The answer's slot is drawn after the message: wait for it too.
            terminal.wait_until(lambda: terminal.screen.display[12][5:10] == "KÖCHE")
            self.assertEqual(terminal.screen.display[12][5:10], "KÖCHE", screen())
            terminal.close()
            door.wait(timeout=DEADLINE)
        self.assertEqual(door.returncode, 0, door.errors)
        return terminal

    def test_a_code_page_437_caller(self):
        terminal = self.play("cp437", utf8=False, answer="köche".encode("cp437"))
        self.assertIn("KÖCHE".encode("cp437"), terminal.received, "the umlaut goes out as its code-page byte")

    def test_a_utf8_caller(self):
        terminal = self.play("utf8", utf8=True, answer="köche".encode("utf-8"))
        self.assertIn("KÖCHE".encode("utf-8"), terminal.received, "the umlaut goes out in UTF-8")


if __name__ == "__main__":
    unittest.main(verbosity=2)
