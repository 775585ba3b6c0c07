"""German and French puzzles played to hits with ü, ß, ê and î by a caller whose terminal
speaks the door's code page (437, or 850 when GATEHOUSE_CODEPAGE says so) and by one whose
terminal is UTF-8 (GATEHOUSE_CHARSET=utf8): each types the word in small letters in its own
encoding, and the play screen shows it upper-cased by the code page's rule, never as a box
piece. The caller is a pyte terminal on a socket pair ("/FD")."""

import os
import socket
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import DEADLINE, Terminal, bbs_node, door_process  # noqa: E402

GERMAN = ("GROSSSTADTÜBERBLICK", ["ÜBER", "GROß", "STADT", "BLICK", "ROST", "DACH", "SUCHT", "BROT", "LICHT", "ORT"])
FRENCH = ("FÊTENATIONALE", ["FÊTE", "ÎLE", "NATAL", "ÉTAT", "LIONNE", "TAON", "FANE", "ÂNE", "OTAGE", "NOTE"])

CASES = [
    # door's code page, caller's charset, puzzle, typed, shown in the first answer slot
    ("437", "cp437", GERMAN, "über", "ÜBER"),
    ("437", "utf8", GERMAN, "groß", "GROß"),
    ("850", "cp437", FRENCH, "fête", "FÊTE"),  # the caller's terminal speaks 850
    ("850", "utf8", FRENCH, "île", "ÎLE"),
    ("850", "utf8", GERMAN, "über", "ÜBER"),
]


class AccentedPuzzles(unittest.TestCase):
    def play(self, codepage, charset, puzzle, typed, shown):
        work = tempfile.TemporaryDirectory()
        self.addCleanup(work.cleanup)
        _, config = bbs_node(work.name, "FD BBS")
        big, smalls = puzzle
        encoding = "cp" + codepage
        with open(os.path.join(work.name, "worddata.dat"), "wb") as f:
            f.write((big.ljust(25) + "".join(w.ljust(5) for w in smalls)).encode(encoding))
        utf8 = charset == "utf8"
        ours, theirs = socket.socketpair()
        terminal = Terminal(os.dup(ours.fileno()), utf8, encoding)
        ours.close()
        env = dict(os.environ, TERM="dumb", GATEHOUSE_CHARSET=charset, GATEHOUSE_CODEPAGE=codepage)
        with door_process([config, "/FD"], stdin=theirs, stdout=theirs, cwd=work.name, env=env,
                          start_new_session=True) as door:
            theirs.close()
            screen = lambda: "\n".join(terminal.screen.display)  # noqa: E731
            self.assertTrue(terminal.wait_for("Press (ENTER) to Continue"), screen())
            terminal.types(b"\r")
            self.assertTrue(terminal.wait_for("Please Make Your Selection?"), screen())
            terminal.types(b"1\r")
            self.assertTrue(terminal.wait_for("Small Words are?<Q=Quit>"), screen())
            self.assertIn(big, terminal.screen.display[9])
            terminal.types(typed.encode("utf-8" if utf8 else encoding) + b"\r")
            self.assertTrue(terminal.wait_for("You won 50 points"), screen())
            # The answer's slot is drawn after the message: wait for it too.
            slot = lambda: terminal.screen.display[12][5:5 + len(shown)]  # noqa: E731
            terminal.wait_until(lambda: slot() == shown)
            self.assertEqual(slot(), shown, screen())
            terminal.close()
            door.wait(timeout=DEADLINE)
        self.assertEqual(door.returncode, 0, door.errors)
        wire = shown.encode("utf-8" if utf8 else encoding)
        self.assertIn(wire, terminal.received, "the letters go out in the caller's encoding")

    def test_hits_with_accented_letters(self):
        for case in CASES:
            with self.subTest(codepage=case[0], charset=case[1], typed=case[3]):
                self.play(*case)


if __name__ == "__main__":
    unittest.main(verbosity=2)
