"""TileHunt as a telnet service of its own, no BBS in front: scripts/telnet-node started per
connection with the socket as standard input and output, once as an inetd line would start it
(socat with nofork stands in for inetd) and once as a systemd socket with Accept=yes does
(systemd-socket-activate --inetd -a). The caller is the real telnet client in tmux; two callers
at once get nodes 1 and 2, each with its own DOOR.SYS written back: the guest's, line by line
as telnet-node writes it, with what the door puts back."""

import os
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import (BINARY, DEADLINE, MENU_PROMPT, SOURCE, Pane, free_port, leave_through_menu,  # noqa: E402
                     listening, read_lines, write_config)

NODE_SCRIPT = os.path.join(SOURCE, "scripts", "telnet-node")


def guest_door_sys(node, name="GUEST CALLER"):
    """The DOOR.SYS that telnet-node writes for a guest on the node, line by line."""
    return ["COM1:", "38400", "8", str(node), "38400", "Y", "N", "N", "N", name, "Telnet", "", "",
            "", "10", "1", "01/01/00", "3600", "60", "GR", "24", "N", "", "1", "01/01/99", "0", "Y", "0",
            "0", "0", "0", "01/01/70"]


class TelnetService(unittest.TestCase):
    def setUp(self):
        for tool in ("telnet", "tmux", "flock"):
            if not shutil.which(tool):
                self.skipTest(f"{tool} is not installed")
        self.work = tempfile.TemporaryDirectory()
        self.door_dir = self.work.name  # stands for /srv/tilehunt
        write_config(os.path.join(self.door_dir, "telnet.cfg"), f"{self.door_dir}/node%PCBNODE%/DOOR.SYS",
                     "TileHunt Online")

    def tearDown(self):
        self.work.cleanup()

    def serve(self, listener):
        port = free_port()
        service = subprocess.Popen([part.replace("PORT", str(port)) for part in listener],
                                   stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, start_new_session=True)
        try:
            end = time.monotonic() + DEADLINE
            while not listening(port):
                self.assertIsNone(service.poll(), service.stderr.read() if service.poll() is not None else "")
                self.assertLess(time.monotonic(), end, "nothing listens")
                time.sleep(0.05)
            with Pane(f"telnet 127.0.0.1 {port}", 80, 25, env={"TERM": "xterm"}) as first, \
                    Pane(f"telnet 127.0.0.1 {port}", 80, 25, env={"TERM": "xterm"}) as second:
                for caller, name in ((first, "Ann"), (second, "")):
                    caller.wait_for_text("Your name (ENTER for GUEST CALLER):", DEADLINE)
                    if name:
                        caller.send("-l", name)
                    caller.send("Enter")
                    caller.wait_for_text("The Game of Big & Small Words", DEADLINE)
                    caller.send("Enter")
                    caller.wait_for_text(MENU_PROMPT, DEADLINE)
                for caller in (first, second):
                    leave_through_menu(self, caller, "BSpace")  # DEL, as most terminals send for Backspace
        finally:
            service.terminate()
            service.wait()
            service.stderr.close()
        for node in (1, 2):
            lines = read_lines(os.path.join(self.door_dir, f"node{node}", "DOOR.SYS"))
            self.assertEqual(lines[-1], b"", "every line ends in CR LF")
            lines = [line.decode("latin-1") for line in lines[:-1]]
            self.assertIn(lines[18], ("59", "60"), "minutes left written back")
            expected = guest_door_sys(node, ("Ann", "GUEST CALLER")[node - 1])
            expected[18] = lines[18]    # the minutes left, checked above
            expected[16] = "01-01-00"   # the last call's date, in its hyphen form
            self.assertEqual(lines, expected)

    def test_inetd_line(self):
        # inetd.conf: telnet stream tcp nowait bbs /usr/local/bin/telnet-node telnet-node DIR TILEHUNT
        self.serve(["socat", "TCP-LISTEN:PORT,bind=127.0.0.1,reuseaddr,fork",
                    f"EXEC:{NODE_SCRIPT} {self.door_dir} {BINARY},nofork"])

    @unittest.skipUnless(shutil.which("systemd-socket-activate"), "systemd-socket-activate is not installed")
    def test_systemd_socket_with_accept(self):
        self.serve(["systemd-socket-activate", "--inetd", "-a", "-l", "127.0.0.1:PORT",
                    NODE_SCRIPT, self.door_dir, BINARY])

    def test_a_service_without_its_configuration_says_so(self):
        # TILEHUNT_CONFIG names a file that is not there: the caller is told before typing a
        # name, the sysop's log (standard error) names the file.
        missing = os.path.join(self.door_dir, "etc", "telnet.cfg")
        ours, theirs = socket.socketpair()
        with ours:
            run = subprocess.run([NODE_SCRIPT, self.door_dir, BINARY], stdin=theirs, stdout=theirs,
                                 stderr=subprocess.PIPE, env=dict(os.environ, TILEHUNT_CONFIG=missing),
                                 timeout=DEADLINE)
            theirs.close()
            ours.settimeout(DEADLINE)
            said = ours.recv(4096)
        self.assertEqual(run.returncode, 0)
        self.assertEqual(said, b"This service is not set up yet. Please call again later.\r\n")
        self.assertIn(f"the door's configuration {missing} is missing or unreadable".encode(), run.stderr)
        self.assertFalse(os.path.exists(os.path.join(self.door_dir, "node1")), "no node was taken")


if __name__ == "__main__":
    unittest.main(verbosity=2)
