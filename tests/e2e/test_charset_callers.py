"""Callers whose terminal is UTF-8: GATEHOUSE_CHARSET=utf8, and auto against a UTF-8 terminal
and against one that shows each byte as one code-page-437 character. The caller is a pyte
terminal on a socket pair ("/FD") that answers cursor-position requests with where its cursor
really is, so the auto decision rests on a real emulator's cursor."""

import os
import socket
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import DEADLINE, Terminal, bbs_node, door_process, emulator  # noqa: E402

# Rows (1-based) of the title and the main menu that carry the boxes' edges.
TITLE_ROWS = {
    4: "   \u2554" + "\u2550" * 71 + "\u2557",
    5: "   \u2551     TileHunt" + " " * 44 + "TileHunt      \u2551",
    20: "   \u255a" + "\u2550" * 71 + "\u255d",
}
MENU_ROWS = {
    6: " " * 19 + "\u2554" + "\u2550" * 13 + "\u2561 Main Menu \u255e" + "\u2550" * 13 + "\u2557",
    10: " " * 19 + "\u2551       1. Play Game of TileHunt        \u2551",
    18: " " * 19 + "\u255a" + "\u2550" * 39 + "\u255d",
}


class CharsetCall(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.TemporaryDirectory()
        self.addCleanup(self.work.cleanup)
        _, self.config = bbs_node(self.work.name, "FD BBS")

    def call(self, charset, utf8):
        """A call up to the main menu and a hang-up: the terminal, the title and the menu."""
        ours, theirs = socket.socketpair()
        terminal = Terminal(os.dup(ours.fileno()), utf8)
        ours.close()
        env = dict(os.environ, TERM="dumb", GATEHOUSE_CHARSET=charset)
        with door_process([self.config, "/FD"], stdin=theirs, stdout=theirs, cwd=self.work.name, env=env,
                          start_new_session=True) as door:
            theirs.close()
            # Each screen is taken once its last line, the prompt, is there.
            self.assertTrue(terminal.wait_for("Press (ENTER) to Continue"), terminal.received[-400:])
            title = list(terminal.screen.display)
            # A UTF-8 "é" typed at the pause is no key, so ENTER alone goes on.
            terminal.types(b"\xc3\xa9\r")
            self.assertTrue(terminal.wait_for("Please Make Your Selection?"), "\n".join(terminal.screen.display))
            menu = list(terminal.screen.display)
            terminal.close()
            door.wait(timeout=DEADLINE)
        self.assertEqual(door.returncode, 0, door.errors)
        self.assertFalse(os.path.exists(os.path.join(self.work.name, "GHOUSE.ERR")))
        return terminal, title, menu

    def assert_boxes(self, title, menu):
        for rows, screen in ((TITLE_ROWS, title), (MENU_ROWS, menu)):
            for number, want in rows.items():
                self.assertEqual(screen[number - 1].rstrip(), want, "\n".join(screen))

    def assert_probe_left_no_trace(self, terminal):
        """The screen as it stood when the door cleared it for the title: as the BBS left it."""
        clear = terminal.received.index(b"\x1b[2J")
        screen, stream = emulator(terminal.utf8)
        before = (list(screen.display), screen.cursor.y, screen.cursor.x)
        stream.feed(terminal.received[:clear])
        self.assertEqual((list(screen.display), screen.cursor.y, screen.cursor.x), before,
                         terminal.received[:clear])

    def test_utf8_shows_the_code_page_screens_on_a_utf8_terminal(self):
        terminal, title, menu = self.call("utf8", utf8=True)
        self.assertEqual(terminal.answered, 1, "only the ANSI question is asked")
        self.assert_boxes(title, menu)
        # The same screens as the code-page stream shows on a code-page terminal.
        reference, ref_title, ref_menu = self.call("cp437", utf8=False)
        self.assertEqual(reference.answered, 1)
        self.assertEqual((title, menu), (ref_title, ref_menu))
        self.assertNotIn(b"\xe2", reference.received, "cp437 sends the door's bytes unchanged")

    def test_auto_finds_each_kind_of_terminal(self):
        for utf8 in (True, False):
            with self.subTest(utf8_terminal=utf8):
                terminal, title, menu = self.call("auto", utf8)
                self.assertEqual(terminal.answered, 2, "the ANSI question and the character-set question")
                self.assert_boxes(title, menu)
                self.assert_probe_left_no_trace(terminal)
                box = "\u2554".encode() if utf8 else b"\xc9"
                self.assertIn(box, terminal.received[terminal.received.index(b"\x1b[2J"):])


if __name__ == "__main__":
    unittest.main(verbosity=2)
