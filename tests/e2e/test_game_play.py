"""A whole local game in a real terminal: title, menu, a puzzle played to its second
mistake, the reveal, the top ten and the farewell, then the files the BBS shows."""

import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import BINARY, Pane, puzzle_record  # noqa: E402

ANSI_RED, ANSI_YELLOW = 1, 3


SMALL = ["BRAVE", "TRAIN", "RAIN", "BAIT", "TIE", "ONE", "VAT", "BRA", "NAB", "TAN"]


class GamePlay(unittest.TestCase):
    def start(self, puzzles):
        work = tempfile.TemporaryDirectory()
        self.addCleanup(work.cleanup)
        self.work = work.name
        if puzzles is not None:
            with open(os.path.join(self.work, "worddata.dat"), "wb") as f:
                f.write(puzzles)
        # The door's files land in the directory it is started from, like a BBS node's.
        home = os.getcwd()
        os.chdir(self.work)
        self.addCleanup(os.chdir, home)
        pane = Pane(f"{BINARY} LOCAL", 80, 25, env={"LANG": "C.UTF-8"})
        self.addCleanup(pane.close)
        pane.wait_for_text("Welcome to TileHunt")
        pane.send("Enter")
        pane.wait_for_text("Please Make Your Selection?")
        pane.send("1", "Enter")
        return pane

    def read(self, name):
        with open(os.path.join(self.work, name), "rb") as f:
            return f.read()

    def test_a_puzzle_from_title_to_farewell(self):
        p = self.start(puzzle_record("Abbreviation", SMALL))
        p.wait_for(lambda r: "Abbreviation" in r[9] and "Small Words are?<Q=Quit>" in r[16], what="the play screen")

        slots = [("rain", "You won 50 points"), ("xyz", "Sorry this is Incorrect!"), ("Brave", "You won 50 points")]
        for n, (answer, message) in enumerate(slots):
            p.send("-l", answer)
            p.send("Enter")
            rows = p.wait_for(lambda r: message in r[20] and "Press (ENTER) to Continue" in r[22], what=message)
            column = 6 + 7 * n
            self.assertEqual(rows[12][column - 1 : column - 1 + len(answer)], answer.upper())
            cell = p.cells()[12][column - 1]
            self.assertEqual((cell.fg, cell.blink), (ANSI_RED, True) if "Sorry" in message else (ANSI_YELLOW, False))
            p.send("Enter")
            p.wait_for(lambda r: message not in r[20], what="the message erased")

        p.send("-l", "zzz")
        p.send("Enter")
        p.wait_for_text("Sorry this is Incorrect!")
        p.send("Enter")
        p.wait_for_text("You have made the <Two> mistakes allowed!")
        p.wait_for_text("Would you like to see the 10 words we had? <N/y>")
        p.send("y", "Enter")
        p.wait_for_text(" ".join(SMALL))
        p.wait_for_text("Would you like to see the Top Ten List? [Y/n] >")
        p.send("y")
        rows = p.wait_for(lambda r: "Tilehunt Top Ten Scores" in r[0], what="the top ten")
        self.assertEqual(rows[3][10:22], " 1. Sysop   ")
        self.assertEqual(rows[3][56:66], "       100")
        p.send("Enter")
        self.assertEqual(p.wait_exit(), 0)
        self.assertIn("Thanks for playing TileHunt", "\n".join(p.rows()))

        self.assertEqual(self.read("Tilhunt.BUL"), b"Tilhunt.BLT\r\n 100 ,Sysop\r\n" + b" 0 ,NO NAME\r\n" * 9)
        plain = self.read("Tilhunt.BLT").split(b"\r\n")
        self.assertEqual(len(plain), 15)  # 14 lines and the end of the last
        self.assertEqual(plain[3], b"           1. Sysop" + b" " * 37 + b"       100")
        graphics = self.read("TilhuntG.BLT")
        self.assertTrue(graphics.startswith(b"\x1b[1;37;40m\x1b[28CTilehunt Top Ten Scores\r\n"))
        self.assertIn(b"\x1b[1;31;40m\x1b[11C 1. Sysop\x1b[1;31;40m\x1b[40C       100\r\n", graphics)

    def test_missing_puzzle_file_goes_to_the_error_trap(self):
        p = self.start(None)
        p.wait_for_text("Bad record number")
        self.assertEqual(p.wait_exit(), 0)
        log = self.read("GHOUSE.ERR").decode("ascii")
        self.assertRegex(log, r"^Gatehouse: ERROR #  63  in Line 100  ON \d\d-\d\d-\d{4} AT \d\d:\d\d:\d\d\r\n    no puzzle file: [^\r\n]*\r\n$")
        self.assertFalse(os.path.exists(os.path.join(self.work, "worddata.dat")), "no puzzle file is made up")


if __name__ == "__main__":
    unittest.main(verbosity=2)
