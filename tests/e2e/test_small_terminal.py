"""A terminal smaller than 80x25 gets a plain message, and the screen once it is big enough."""

import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import BINARY, Pane  # noqa: E402


class SmallTerminal(unittest.TestCase):
    def test_message_then_the_title_when_it_grows(self):
        with tempfile.TemporaryDirectory() as work, Pane(f"{BINARY} LOCAL", 80, 24, cwd=work) as p:
            message = "TileHunt needs a terminal of at least 80x25 (this one is 80x24)"
            rows = p.wait_for_text(message)
            shown = [r.rstrip() for r in rows if r.strip()]
            leave = "Ctrl-C, q or ESC ends the call"
            self.assertEqual(shown, [" " * ((80 - len(message)) // 2) + message, " " * ((80 - len(leave)) // 2) + leave],
                             "nothing but the message")

            p.resize(60, 20)
            rows = p.wait_for_text("(this one is 60x20)")
            self.assertEqual([r.strip() for r in rows if r.strip()],
                             ["TileHunt needs a terminal of at least 80x25", "(this one is 60x20)", leave])

            p.resize(80, 25)
            rows = p.wait_for(lambda r: "Welcome to TileHunt" in r[9] and "HOME=Help" in r[24], what="the title")
            self.assertEqual(rows[3][3], "╔")
            self.assertFalse(any("needs a terminal" in r for r in rows))
            p.send("F8")
            self.assertEqual(p.wait_exit(), 0)


    def test_the_sysop_leaves_a_small_terminal_as_from_any_program(self):
        for key in ("q", "Escape", "C-c"):
            with self.subTest(key), tempfile.TemporaryDirectory() as work, \
                    Pane(f"{BINARY} LOCAL", 80, 24, cwd=work) as p:
                p.wait_for_text("Ctrl-C, q or ESC ends the call")
                p.send(key)
                self.assertEqual(p.wait_exit(), 0)


if __name__ == "__main__":
    unittest.main(verbosity=2)
