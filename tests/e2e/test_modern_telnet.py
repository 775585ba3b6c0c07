"""A caller on the real telnet client, handed to the door as today's BBSes do it: the socket
named in DOOR32.SYS, and the socket as standard input and output with "/FD". The client is
asked for character mode: single keys arrive without Enter, each is echoed once (by the door),
and no negotiation byte shows on the caller's screen."""

import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import (BINARY, DEADLINE, MENU_PROMPT, OLD, Pane, door_sys, leave_through_menu,  # noqa: E402
                     read_lines, write_config, write_lines)

HERE = os.path.dirname(os.path.abspath(__file__))
# What stray negotiation bytes look like once a terminal has drawn them.
STRAY = set("\ufffdÿûüýþ") | {chr(c) for c in range(1, 32)}


@unittest.skipUnless(shutil.which("telnet") and shutil.which("tmux"), "telnet and tmux are needed")
class TelnetCaller(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp()

    def tearDown(self):
        shutil.rmtree(self.work)

    def configure(self, drop_file):
        return write_config(os.path.join(self.work, "tilehunt.cfg"), f"{self.work}/{drop_file}", "Modern BBS")

    def read_when_there(self, name):
        path = os.path.join(self.work, name)
        end = time.monotonic() + DEADLINE
        while not os.path.exists(path):
            self.assertLess(time.monotonic(), end, f"no {name} from the BBS")
            time.sleep(0.02)
        with open(path) as f:
            return f.read()

    def call(self, mode, door_args):
        bbs = subprocess.Popen([sys.executable, os.path.join(HERE, "modern_bbs.py"), mode, self.work, "--",
                                BINARY, *door_args], stderr=subprocess.PIPE)
        try:
            port = self.read_when_there("port")
            with Pane(f"telnet 127.0.0.1 {port}", 80, 25, env={"TERM": "xterm"}) as caller:
                self.play(caller)
            bbs.wait(timeout=DEADLINE)
        finally:
            if bbs.poll() is None:
                bbs.kill()
                bbs.wait()
        self.assertEqual(bbs.returncode, 0, bbs.stderr.read())
        bbs.stderr.close()
        with open(os.path.join(self.work, "status")) as f:
            self.assertEqual(f.read(), "0", "the door's exit status")
        self.assertFalse(os.path.exists(os.path.join(self.work, "GHOUSE.ERR")))

    def assert_clean(self, rows):
        shown = "".join(rows)
        self.assertFalse(STRAY & set(shown), "negotiation bytes on the caller's screen:\n" + "\n".join(rows))

    def play(self, caller):
        rows = caller.wait_for_text("The Game of Big & Small Words", DEADLINE)
        self.assert_clean(rows)
        self.assertFalse(any("HOME=Help" in r for r in rows), "the sysop's status area reached the caller")
        caller.send("Enter")
        rows = caller.wait_for_text(MENU_PROMPT, DEADLINE)
        self.assert_clean(rows)
        # One key, no Enter: it arrives at once and is echoed once.
        rows = leave_through_menu(self, caller, "C-h")  # backspace as character 8
        self.assertTrue(any("Please wait while Modern BBS reloads." in r for r in rows), "\n".join(rows))
        self.assert_clean([r for r in rows if "Connection closed" not in r])

    def test_sysop_console_of_its_own_and_the_bbs_ending_the_call(self):
        """A BBS in the foreground on the sysop's console hands the socket over as standard input
        and output: the view goes to the sysop's terminal, never to the caller. The BBS then ends
        the call with SIGHUP and SIGTERM: the drop file is written back, the sysop's terminal
        restored, exit status 0."""
        write_lines(os.path.join(self.work, "door.sys"), door_sys(), old=True)
        command = f"{sys.executable} {os.path.join(HERE, 'modern_bbs.py')} stdio-console {self.work} -- " \
                  f"{BINARY} {self.configure('DOOR.SYS')} /FD"
        with Pane(command, 80, 25, env={"TERM": "xterm"}) as sysop:
            port = self.read_when_there("port")
            with Pane(f"telnet 127.0.0.1 {port}", 80, 25, env={"TERM": "xterm"}) as caller:
                caller.wait_for_text("The Game of Big & Small Words", DEADLINE)
                sysop.wait_for_text("HOME=Help", DEADLINE)
                sysop.wait_for_text("The Game of Big & Small Words", DEADLINE)
                self.assertEqual(sysop.info("#{alternate_on}"), "1", "the view is up on the sysop's terminal")
                self.assertFalse(any("HOME=Help" in r for r in caller.rows()), "the status area reached the caller")
                pid = int(self.read_when_there("pid"))
                os.kill(pid, signal.SIGHUP)
                os.kill(pid, signal.SIGTERM)
                self.assertEqual(self.read_when_there("status"), "0")
                sysop.wait_for_text("Carrier lost", DEADLINE)  # left on the terminal by the view
                self.assertEqual(sysop.info("#{alternate_on}"), "0", "the sysop's terminal is restored")
        self.assertGreater(os.stat(os.path.join(self.work, "door.sys")).st_mtime, OLD, "written back")
        self.assertFalse(os.path.exists(os.path.join(self.work, "GHOUSE.ERR")))

    def test_socket_named_in_door32_sys(self):
        self.call("door32", [self.configure("DOOR32.SYS")])
        # Read only: the BBS's file is as it wrote it.
        self.assertEqual(read_lines(os.path.join(self.work, "door32.sys"))[5], b"Ted Telnet")

    def test_socket_on_standard_io_with_fd(self):
        write_lines(os.path.join(self.work, "door.sys"), door_sys())
        self.call("stdio", [self.configure("DOOR.SYS"), "/FD"])
        self.assertEqual(read_lines(os.path.join(self.work, "door.sys"))[9], b"JOHN SMITH")


if __name__ == "__main__":
    unittest.main(verbosity=2)
