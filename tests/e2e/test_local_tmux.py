"""A local game on an 80x25 terminal: the title, the main menu, the sysop's keys and the
way out, as the sysop sees them."""

import os
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import BINARY, Pane  # noqa: E402

ANSI_BLUE, ANSI_WHITE, ANSI_BLACK, ANSI_YELLOW = 4, 7, 0, 3


def col(row_text, column):
    """The character at a 1-based column."""
    return row_text[column - 1]


def centred_column(text):
    """Where the door puts a centred text on its 80-column screen."""
    d = 80 - len(text)
    return d // 2 if d >= 2 else 1


class LocalGame(unittest.TestCase):
    def setUp(self):
        # A plain C locale: the view must still draw its boxes in UTF-8.
        # The score file and bulletins land in the working directory.
        work = tempfile.TemporaryDirectory()
        self.addCleanup(work.cleanup)
        self.pane = Pane(f"{BINARY} LOCAL", 80, 25, cwd=work.name,
                         env={"LANG": "C", "LC_ALL": "", "SHELL": "/bin/sh", "PS1": "sysop-shell$ "})
        self.addCleanup(self.pane.close)

    def assert_frame(self, rows, top, left, bottom, right):
        self.assertEqual(col(rows[top - 1], left), "╔")
        self.assertEqual(col(rows[top - 1], right), "╗")
        self.assertEqual(col(rows[bottom - 1], left), "╚")
        self.assertEqual(col(rows[bottom - 1], right), "╝")
        for r in range(top + 1, bottom):
            self.assertEqual(col(rows[r - 1], left), "║", f"row {r}")
            self.assertEqual(col(rows[r - 1], right), "║", f"row {r}")
        for c in range(left + 1, right):
            self.assertEqual(col(rows[bottom - 1], c), "═", f"column {c}")

    def assert_text_at(self, rows, row, column, text):
        self.assertEqual(rows[row - 1][column - 1 : column - 1 + len(text)], text, f"row {row}:\n{rows[row - 1]}")

    def assert_status_area(self, rows):
        self.assertIn("SysOp", rows[23])
        self.assertIn("HOME=Help", rows[24])

    def test_title_menu_and_quit(self):
        p = self.pane
        rows = p.wait_for(lambda r: "Welcome to TileHunt" in r[9] and "HOME=Help" in r[24], what="the title")
        self.assert_frame(rows, 4, 4, 20, 76)
        self.assert_text_at(rows, 10, centred_column("Welcome to TileHunt"), "Welcome to TileHunt")
        self.assert_text_at(rows, 11, centred_column("The Game of Big & Small Words"), "The Game of Big & Small Words")
        self.assert_status_area(rows)

        cells = p.cells()
        welcome = centred_column("Welcome to TileHunt")
        self.assertEqual(cells[9][welcome - 1].bg, ANSI_BLUE, "the title box is on blue")
        self.assertEqual((cells[9][welcome - 1].fg, cells[9][welcome - 1].bold), (ANSI_WHITE, True))
        name = cells[9][welcome - 1 + len("Welcome to ")]
        self.assertEqual((name.ch, name.fg, name.bold), ("T", ANSI_YELLOW, True), "the name in its colour")
        self.assertEqual((cells[3][3].ch, cells[3][3].bg), ("╔", ANSI_BLUE))
        self.assertEqual((cells[23][10].fg, cells[23][10].bg), (ANSI_BLACK, ANSI_WHITE), "status in black on grey")
        enter = rows[22].index("ENTER")
        self.assertEqual([cells[22][enter].blink, cells[22][enter - 2].blink], [True, False], "ENTER blinks")

        menu_lines = ["1. Play Game of TileHunt", "2. Get Instructions/Rules", "3. View the ScoreBoard",
                      "4. Turn Color On/Off", "Q. Quit back to the BBS!"]

        def menu_shown(r):
            return "Main Menu" in r[5] and "Please Make Your Selection? " in r[18]

        p.send("Enter")
        for attempt in ("first", "redrawn"):
            rows = p.wait_for(menu_shown, what=f"the {attempt} menu")
            self.assert_frame(rows, 6, 20, 18, 60)
            self.assertIn("Main Menu", rows[5])
            for i, line in enumerate(menu_lines):
                self.assertIn(line, rows[9 + i], f"menu line {i + 1}")
            self.assert_text_at(rows, 19, 27, "Please Make Your Selection? ")
            self.assertEqual(rows[9].strip(), "║       1. Play Game of TileHunt        ║")
            for r in (1, 2, 3, 4, 5, 20, 21, 22, 23):
                self.assertEqual(rows[r - 1].strip(), "", f"row {r} is cleared")
            self.assert_status_area(rows)
            if attempt == "first":
                self.assertEqual(p.cells()[9][30].bg, ANSI_BLUE, "the menu is on blue")
                p.send("4")
                p.wait_for(lambda r: "Selection? 4" in r[18], what="the echoed choice")
                p.send("Enter")
                # The redraw clears the echo first; wait until the prompt is bare again.
                p.wait_for(lambda r: "Selection? 4" not in r[18] and menu_shown(r), what="the redraw")

        p.send("Q", "Enter")
        p.wait_for_text("Top Ten List?")
        p.send("n")
        self.assertEqual(p.wait_exit(), 0)
        # The view is gone; its last lines stay on the terminal.
        rows = [r.strip() for r in p.rows()]
        self.assertEqual(rows[:3], ["Thanks for playing TileHunt", "", "Returning you to DOS"])
        self.assertFalse(any("Main Menu" in r or "HOME=Help" in r for r in rows), "\n".join(rows))

    def test_sysop_keys_reach_the_door(self):
        p = self.pane
        p.wait_for(lambda r: "HOME=Help" in r[24], what="the status area")
        # The status comes back by itself at seconds 0 and 30: keep the key help clear of that.
        while time.localtime().tm_sec % 30 >= 27:
            time.sleep(0.1)
        p.send("Home")
        rows = p.wait_for(lambda r: "F10=Chat" in r[24], what="the key help")
        self.assertIn("F3=Print[N]", rows[24])
        self.assertIn("↑ = Add Time", rows[23])
        p.send("F3")
        p.wait_for(lambda r: "F3=Print[Y]" in r[24], what="the printer flag on")
        p.send("Home")
        p.wait_for(lambda r: "HOME=Help" in r[24], what="the status back")
        p.send("F8")  # ends the call as a normal exit
        self.assertEqual(p.wait_exit(), 0)

    def test_shell_hands_the_terminal_over_and_back(self):
        p = self.pane
        p.wait_for_text("Welcome to TileHunt")
        p.send("Enter")
        p.wait_for_text("Please Make Your Selection?")
        p.send("F5")
        rows = p.wait_for_text("sysop-shell$")
        self.assertFalse(any("HOME=Help" in r for r in rows), "the view is out of the shell's way")
        p.send("-l", "echo typed in the shell")
        p.send("Enter")
        p.wait_for_text("typed in the shell")
        p.send("-l", "exit")
        p.send("Enter")
        p.wait_for_text("I'm back. Thanks for waiting!")
        p.send("Enter")
        rows = p.wait_for(lambda r: "Main Menu" in r[5] and "HOME=Help" in r[24], what="the menu back")
        self.assert_frame(rows, 6, 20, 18, 60)
        self.assertFalse(any("sysop-shell" in r or "typed in the shell" in r for r in rows), "\n".join(rows))
        p.send("F8")
        self.assertEqual(p.wait_exit(), 0)

    def test_chat_ends_with_a_lone_escape(self):
        p = self.pane
        p.wait_for_text("Welcome to TileHunt")
        p.send("Enter")
        p.wait_for_text("Please Make Your Selection?")
        p.send("F10")
        p.wait_for_text("Sysop CHAT active at")
        p.send("-l", "hello caller")
        p.wait_for_text("hello caller")
        p.send("Escape")
        p.wait_for_text("Sysop CHAT ended at")
        p.send("Enter")
        p.wait_for(lambda r: "Main Menu" in r[5], what="the menu back")
        p.send("F8")
        self.assertEqual(p.wait_exit(), 0)


def puzzle_record(big, smalls, codepage):
    """One 75-byte record of the puzzle file, in the code page."""
    return (big.ljust(25) + "".join(w.ljust(5) for w in smalls)).encode(codepage)


class LocalLetters(unittest.TestCase):
    """The sysop types accented letters on the local keyboard (UTF-8 from tmux): they reach the
    game as the code page's bytes and the view shows them upper-cased, never as box pieces."""

    CASES = [
        # code page, big word, small words, typed, shown in the first answer slot
        ("437", "ÜBERSCHWEMMUNG", ["ÜBER", "BERG", "RUHM", "HERUM", "SCHUB", "ENGE", "MUSE", "WEH", "BUCH", "MENGE"],
         "über", "ÜBER", "You won 50 points"),
        ("437", "ÜBERSCHWEMMUNG", ["ÜBER", "BERG", "RUHM", "HERUM", "SCHUB", "ENGE", "MUSE", "WEH", "BUCH", "MENGE"],
         "fête", "FêTE", "Sorry this is Incorrect!"),  # 437 has no Ê: the ê stays as typed
        ("850", "FÊTENATIONALE", ["FÊTE", "ÎLE", "NATAL", "ÉTAT", "LIONNE", "TAON", "FANE", "ÂNE", "OTAGE", "NOTE"],
         "fête", "FÊTE", "You won 50 points"),
    ]

    def test_accented_letters_typed_on_the_local_keyboard(self):
        for codepage, big, smalls, typed, shown, message in self.CASES:
            with self.subTest(codepage=codepage, typed=typed):
                work = tempfile.TemporaryDirectory()
                self.addCleanup(work.cleanup)
                with open(os.path.join(work.name, "worddata.dat"), "wb") as f:
                    f.write(puzzle_record(big, smalls, "cp" + codepage))
                with Pane(f"{BINARY} LOCAL", 80, 25, cwd=work.name,
                          env={"LANG": "C", "LC_ALL": "", "GATEHOUSE_CODEPAGE": codepage}) as p:
                    p.wait_for_text("Welcome to TileHunt")
                    p.send("Enter")
                    p.wait_for_text("Please Make Your Selection?")
                    p.send("1", "Enter")
                    p.wait_for(lambda r: big in r[9], what="the big word")
                    p.send("-l", typed)
                    p.send("Enter")
                    rows = p.wait_for(lambda r: message in r[20] and r[12][5:5 + len(shown)] == shown,
                                      what=f"{shown} in the first slot")
                    self.assertFalse(any(c in rows[12] for c in "╥╫╖"), rows[12])
                    p.send("F8")
                    self.assertEqual(p.wait_exit(), 0)


if __name__ == "__main__":
    unittest.main(verbosity=2)
