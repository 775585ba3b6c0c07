"""TileHunt in a real browser: scripts/web-node serves the page on a loopback port (the door
program's own web server), and Debian's chromium (headless, driven by puppeteer-core) is the caller. A whole
game from the name field to the top ten, with Backspace erasing a typo, watched by the sysop's
viewer on the way; two tabs on two nodes; a tab closed mid-game is the caller hanging up. The
screenshots of the title, the play screen and the top ten are saved on the way (the README's
are made by scripts/web-screenshots from this same run).

Skipped, saying so, only where no chromium can be found (TILEHUNT_CHROMIUM names one)."""

import os
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import (BINARY, DEADLINE, MENU, PLAY, SCREENSHOTS, Pane, WebNodeFixture, node_free,  # noqa: E402
                     read_lines)

HANG_UP_BUDGET = 5  # seconds a BBS gives a door between SIGHUP and SIGKILL


class WebNode(WebNodeFixture, unittest.TestCase):
    def test_a_game_from_the_name_to_the_top_ten(self):
        self.serve()
        b = self.browser
        b("open", tab=1, url=self.url, width=1366, height=768)  # a laptop's screen
        b.wait_until(1, "document.body.dataset.topTen === 'shown'", "the top ten on the page")
        self.assertTrue(b("evaluate", tab=1, expression="!document.getElementById('top-empty').hidden"),
                        "no scores yet, and the page says so")
        b("type", tab=1, selector="#name", text="  Jörg Web ")
        b("click", tab=1, selector="#play")
        b.wait_for_text(1, "Press (ENTER) to Continue")
        b("screenshot", tab=1, path=os.path.join(SCREENSHOTS, "web-title.png"))

        # The name, blanks trimmed, is the caller's in the node's DOOR.SYS, in code page 437.
        self.assertEqual(read_lines(self.path("node1", "DOOR.SYS"))[9], "Jörg Web".encode("cp437"))

        # The sysop watches the web node like any other.
        with Pane(f"{BINARY} --spy 1", 80, 25, cwd=self.door_dir, env={"LANG": "C.UTF-8"}) as spy:
            spy.wait_for_text("Welcome to TileHunt", DEADLINE)
            b("press", tab=1, key="Enter")
            b.wait_for_text(1, MENU)
            spy.wait_for_text(MENU, DEADLINE)

        b("type", tab=1, text="1")
        b("press", tab=1, key="Enter")
        b.wait_for(1, lambda r: "Abbreviation" in r[9] and PLAY in r[16], "the play screen")

        b.answer(1, "rain", "You won 50 points")
        b("press", tab=1, key="Enter")
        b.wait_for(1, lambda r: "You won" not in r[20], "the message erased")
        # A typo taken back with Backspace (which the browser sends as DEL).
        b("type", tab=1, text="bravx")
        b("press", tab=1, key="Backspace")
        rows = b.answer(1, "e", "You won 50 points")
        self.assertEqual(rows[12][5:9], "RAIN")
        self.assertEqual(rows[12][12:17], "BRAVE")
        b("press", tab=1, key="Enter")
        b.wait_for(1, lambda r: "You won" not in r[20], "the message erased")
        b.answer(1, "xyz", "Sorry this is Incorrect!")
        # The blinking message and the blinking mistake on row 13 each get their blink cover
        # (the terminal keeps blink as an attribute only).
        b.wait_until(1, "document.querySelectorAll('.tilehunt-blink').length >= 2", "the blinking text shown")
        b("screenshot", tab=1, path=os.path.join(SCREENSHOTS, "web-play.png"))
        b("press", tab=1, key="Enter")
        b.wait_for(1, lambda r: "Sorry" not in r[20], "the message erased")
        b.answer(1, "zzz", "Sorry this is Incorrect!")
        b("press", tab=1, key="Enter")
        b.wait_for_text(1, "Would you like to see the 10 words we had? <N/y>")
        b("type", tab=1, text="n")
        b("press", tab=1, key="Enter")
        b.wait_for_text(1, "Would you like to see the Top Ten List? [Y/n] >")
        b("type", tab=1, text="y")
        rows = b.wait_for(1, lambda r: "Tilehunt Top Ten Scores" in r[0] and r[3].strip(), "the top ten in the terminal")
        self.assertIn("100", rows[3])
        b("press", tab=1, key="Enter")

        # The door ends the call; the page says so, offers another game and shows the new list.
        self.assertIn("The call has ended.", self.call_state(1, "ended"))
        b.wait_until(1, "document.querySelectorAll('#top-ten tbody tr').length === 1", "the new top ten")
        entry = b("evaluate", tab=1, expression="[...document.querySelectorAll('#top-ten tbody td')]"
                                                ".map(td => td.textContent)")
        self.assertEqual(entry[0], "1")
        self.assertEqual(entry[1].upper(), "JÖRG WEB")
        self.assertEqual(entry[2], "100")
        b("screenshot", tab=1, path=os.path.join(SCREENSHOTS, "web-top-ten.png"), fullPage=True)
        with open(self.path("Tilhunt.BUL"), "rb") as f:
            self.assertIn(entry[1].encode("cp437") + b"\r\n", f.read(), "the score file holds the name")
        self.assertTrue(node_free(self.path("node1", "lock")), "the node is free again")

        # Play again: a new call on the same node.
        b("click", tab=1, selector="#next")
        b.wait_for_text(1, "Welcome to TileHunt")

    def test_two_tabs_two_nodes_and_a_tab_closed_mid_game(self):
        self.serve()
        b = self.browser
        for tab, name in ((1, "Ann"), (2, "")):
            self.start_call(tab, name)
        self.assertEqual(read_lines(self.path("node1", "DOOR.SYS"))[9], b"Ann")
        self.assertEqual(read_lines(self.path("node2", "DOOR.SYS"))[9], b"GUEST CALLER")
        for tab in (1, 2):
            b("press", tab=tab, key="Enter")
            b.wait_for_text(tab, MENU)
            b("type", tab=tab, text="1")
            b("press", tab=tab, key="Enter")
            b.wait_for_text(tab, PLAY)
        self.assertFalse(node_free(self.path("node1", "lock")))
        written = os.stat(self.path("node1", "DOOR.SYS")).st_mtime_ns

        b("close", tab=1)
        closed = time.monotonic()
        while not (node_free(self.path("node1", "lock")) and
                   os.stat(self.path("node1", "DOOR.SYS")).st_mtime_ns != written):
            self.assertLess(time.monotonic() - closed, HANG_UP_BUDGET,
                            "the door did not end with its drop file written within the hang-up budget")
            time.sleep(0.02)
        print(f"tab closed mid-game: door ended, DOOR.SYS written, node free after "
              f"{time.monotonic() - closed:.2f} s", file=sys.stderr)
        lines = read_lines(self.path("node1", "DOOR.SYS"))
        self.assertEqual(lines[9], b"Ann")
        self.assertIn(lines[18], (b"59", b"60"), "minutes left written back")

        # The other caller plays on.
        b.answer(2, "tie", "You won 50 points")
        self.assertFalse(node_free(self.path("node2", "lock")))

    def test_a_name_with_a_control_character_gets_no_door(self):
        # The page never sends one; a hand-made address can, and the web node judges again.
        self.serve()
        b = self.browser
        b("open", tab=1, url=self.url)
        said = b("evaluate", tab=1, expression="""new Promise((done) => {
            const socket = new WebSocket(location.href.replace(/^http/, 'ws') + '?name=Ann%07Bob');
            socket.binaryType = 'arraybuffer';
            let text = '';
            socket.onmessage = (event) => { text += new TextDecoder().decode(event.data); };
            socket.onclose = () => done(text);
        })""")
        self.assertIn("Name refused", said)
        self.assertFalse(os.path.exists(self.path("node1", "DOOR.SYS")))
        self.assertTrue(node_free(self.path("node1", "lock")))



if __name__ == "__main__":
    unittest.main(verbosity=2)
