"""Callers on the clients people use today, against the telnet service (scripts/telnet-node
under socat, as an inetd line starts it): PuTTY's plink in telnet mode in tmux, a UTF-8
terminal. Backspace as DEL erases at the menu, in an answer and in the name; cursor and
function keys type nothing; a German answer typed in UTF-8 is found; two guests with their own
names get two top-ten lines; a caller who finds every node taken reads the refusal whole and
plink ends normally, without a reset. And minicom on a serial line (a pty pair, the door on
COM1), its terminal in code page 437: the same German answer typed as code-page bytes is
found, and its Backspace (BS) erases."""

import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import (BINARY, DEADLINE, SOURCE, Pane, SerialLine, bbs_node, free_port, listening,  # noqa: E402
                     puzzle_record, write_config)

NODE_SCRIPT = os.path.join(SOURCE, "scripts", "telnet-node")
MENU = "Please Make Your Selection? "
ANSWER = "Small Words are?<Q=Quit> "
# Cursor and function keys as tmux sends them for an xterm: CSI, SS3 and VT220 forms.
KEYS = ["Up", "Left", "F1", "F5", "Home", "End", "DC", "PPage"]


SMALL = ["SÖHNE", "GAL", "AXE", "HAS", "ONE", "SEA", "HEN", "AGE", "LAX", "HEX"]


class TodaysClients(unittest.TestCase):
    def setUp(self):
        for tool in ("plink", "tmux", "flock", "socat"):
            if not shutil.which(tool):
                self.skipTest(f"{tool} is not installed")
        work = tempfile.TemporaryDirectory()
        self.addCleanup(work.cleanup)
        self.dir = work.name
        write_config(os.path.join(self.dir, "telnet.cfg"), f"{self.dir}/node%PCBNODE%/DOOR.SYS", "TileHunt Online")
        with open(os.path.join(self.dir, "worddata.dat"), "wb") as f:
            f.write(puzzle_record("GALAXIESÖHNE", SMALL))
        self.port = free_port()
        service = subprocess.Popen(
            ["socat", f"TCP-LISTEN:{self.port},bind=127.0.0.1,reuseaddr,fork",
             f"EXEC:{NODE_SCRIPT} {self.dir} {BINARY},nofork"],
            env=dict(os.environ, TILEHUNT_NODES="1"), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
            start_new_session=True)
        self.addCleanup(service.wait)
        self.addCleanup(service.terminate)
        end = time.monotonic() + DEADLINE
        while not listening(self.port):
            self.assertIsNone(service.poll(), "socat ended")
            self.assertLess(time.monotonic(), end, "nothing listens")
            time.sleep(0.05)

    def plink(self):
        pane = Pane(f"plink -telnet -P {self.port} 127.0.0.1", 80, 25, env={"TERM": "xterm", "LANG": "C.UTF-8"})
        self.addCleanup(pane.close)
        return pane

    def line_after(self, pane, prompt):
        row = next(r for r in pane.rows() if prompt in r)
        return row[row.index(prompt) + len(prompt):].split(" ")[0]  # the play screen's frame follows

    def type_and_erase(self, pane, prompt):
        """Cursor and function keys type nothing; x then Backspace leaves the line empty."""
        pane.send(*KEYS)
        pane.send("-l", "x")
        pane.wait_for(lambda r: any(prompt + "x" in line for line in r), DEADLINE, "x echoed")
        self.assertEqual(self.line_after(pane, prompt), "x", "no key but x typed anything")
        pane.send("BSpace")
        pane.wait_for(lambda r: any(prompt in line for line in r) and self.line_after(pane, prompt) == "",
                      DEADLINE, "x erased")

    def call(self, pane, name, answers):
        pane.wait_for_text("Your name (ENTER for GUEST CALLER):", DEADLINE)
        pane.send("-l", name + "x")
        pane.send("BSpace", "Enter")
        pane.wait_for_text("The Game of Big & Small Words", DEADLINE)
        pane.send("Enter")
        pane.wait_for_text(MENU, DEADLINE)
        self.type_and_erase(pane, MENU)
        pane.send("-l", "1")
        pane.send("Enter")
        pane.wait_for_text(ANSWER, DEADLINE)
        self.type_and_erase(pane, ANSWER)
        for n, answer in enumerate(answers):
            pane.send("-l", answer + "q")
            pane.send("BSpace", *KEYS, "Enter")
            pane.wait_for_text("You won 50 points", DEADLINE)
            column = 6 + 7 * n
            self.assertEqual(pane.rows()[12][column - 1:column - 1 + len(answer)], answer.upper())
            pane.send("Enter")
            pane.wait_for(lambda r: "You won" not in r[20], DEADLINE, "the message erased")
        pane.send("-l", "q")
        pane.send("Enter")
        pane.wait_for_text(MENU, DEADLINE)
        pane.send("-l", "q")
        pane.send("Enter")
        pane.wait_for_text("Would you like to see the Top Ten List?", DEADLINE)
        pane.send("-l", "n")
        self.assertEqual(pane.wait_exit(DEADLINE), 0)

    def test_two_guests_and_a_busy_line(self):
        first = self.plink()
        first.wait_for_text("Your name (ENTER for GUEST CALLER):", DEADLINE)
        # The only node is taken: the next caller reads why, and plink sees a clean close.
        busy = self.plink()
        self.assertEqual(busy.wait_exit(DEADLINE), 0)
        screen = "\n".join(busy.rows())
        self.assertIn("All 1 lines are busy. Please call again later.", screen)
        self.assertNotIn("FATAL ERROR", screen)

        self.call(first, "Ann", ["gal", "söhne"])
        self.call(self.plink(), "Bob", ["gal"])
        with open(os.path.join(self.dir, "Tilhunt.BUL"), "rb") as f:
            lines = f.read().split(b"\r\n")
        self.assertEqual(lines[1:3], [b" 100 ,Ann", b" 50 ,Bob"])


class CodePageCaller(unittest.TestCase):
    def test_minicom_types_a_german_answer_in_code_page_437(self):
        for tool in ("minicom", "tmux", "socat"):
            if not shutil.which(tool):
                self.skipTest(f"{tool} is not installed")
        work = tempfile.TemporaryDirectory()
        self.addCleanup(work.cleanup)
        _, config = bbs_node(work.name, "E2E BBS")
        with open(os.path.join(work.name, "worddata.dat"), "wb") as f:
            f.write(puzzle_record("GALAXIESÖHNE", SMALL))
        line = SerialLine(work.name)
        self.addCleanup(line.close)
        # minicom in the C locale sends the bytes typed into it as they are: code page 437.
        pane = Pane(f"minicom -o -D {line.line} -b 38400", 80, 25, env={"LANG": "C", "LC_ALL": "C", "TERM": "xterm"})
        self.addCleanup(pane.close)
        pane.wait_for_text("Welcome to minicom", DEADLINE)
        door = subprocess.Popen([BINARY, config], stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL, cwd=work.name,
                                env=dict(os.environ, GATEHOUSE_COM1=line.com1, TERM="dumb"))
        self.addCleanup(door.wait)
        self.addCleanup(door.kill)
        self.addCleanup(door.stdin.close)
        pane.wait_for_text("Big & Small Words", DEADLINE)
        pane.send("Enter")
        pane.wait_for_text("Please Make", DEADLINE)
        pane.send("-l", "1")
        pane.send("Enter")
        pane.wait_for_text("Small Words are?", DEADLINE)
        pane.send("-l", "sx")
        pane.send("BSpace")
        pane.send("-H", "94")  # o with diaeresis in code page 437
        pane.send("-l", "hne")
        pane.send("Enter")
        pane.wait_for_text("You won 50 points", DEADLINE)


if __name__ == "__main__":
    unittest.main(verbosity=2)
