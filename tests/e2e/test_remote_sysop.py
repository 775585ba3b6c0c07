"""The sysop at the local screen (a tmux pane) while a caller is on COM1 (a socat pty pair and
pyte): the shell on F5, a chat on F10 ended by ESC, and F8 sending the caller back."""

import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_remote_pty import BINARY, DEADLINE, DOOR_SYS, Caller  # noqa: E402
from tmuxpane import Pane  # noqa: E402


class SysopAtTheConsole(unittest.TestCase):
    def test_shell_chat_and_end_of_call(self):
        for tool in ("socat", "tmux"):
            if not shutil.which(tool):
                self.skipTest(f"{tool} is not installed")
        with tempfile.TemporaryDirectory() as work:
            os.makedirs(os.path.join(work, "node1"))
            with open(os.path.join(work, "node1", "door.sys"), "wb") as f:
                f.write(b"".join(line.encode() + b"\r\n" for line in DOOR_SYS))
            config = os.path.join(work, "tilehunt.cfg")
            with open(config, "wb") as f:
                f.write(f"{work}/NODE1/DOOR.SYS\r\nSysop BBS\r\nSam\r\nSysop\r\n".encode())
            shell = os.path.join(work, "shell.sh")
            with open(shell, "w") as f:
                f.write("#!/bin/sh\necho in-the-sysop-shell\nread answer\n")
            os.chmod(shell, 0o755)
            com1, line = os.path.join(work, "com1"), os.path.join(work, "line")
            socat = subprocess.Popen(["socat", f"PTY,raw,echo=0,link={com1}", f"PTY,raw,echo=0,link={line}"],
                                     stderr=subprocess.DEVNULL)
            caller = None
            try:
                end = time.monotonic() + DEADLINE
                while not (os.path.exists(com1) and os.path.exists(line)):
                    self.assertLess(time.monotonic(), end, "socat made no pty pair")
                    time.sleep(0.05)
                caller = Caller(line)
                env = {"GATEHOUSE_COM1": com1, "SHELL": shell}
                with Pane(f"{BINARY} {config}", 80, 25, env=env, cwd=work) as sysop:
                    self.assertTrue(caller.wait_for("The Game of Big & Small Words"))
                    sysop.wait_for_text("HOME=Help")
                    self.assertFalse(caller.shows("HOME=Help"))

                    sysop.send("F5")
                    sysop.wait_for_text("in-the-sysop-shell")
                    self.assertTrue(caller.wait_for("Sysop has exited to DOS ..."))
                    sysop.send("Enter")  # the shell ends
                    sysop.wait_for_text("I'm back. Thanks for waiting!")
                    self.assertTrue(caller.wait_for("I'm back. Thanks for waiting!"))
                    caller.types(b"\r")  # the pause after the shell
                    self.assertTrue(caller.wait_for("The Game of Big & Small Words"))  # repainted
                    sysop.wait_for_text("The Game of Big & Small Words")

                    sysop.send("F10")
                    self.assertTrue(caller.wait_for("Sysop CHAT active at"))
                    sysop.send("-l", "hello from the sysop")
                    sysop.send("Enter")
                    self.assertTrue(caller.wait_for("hello from the sysop"))
                    sysop.send("Escape")
                    self.assertTrue(caller.wait_for("Sysop CHAT ended at"))
                    caller.types(b"\r")
                    self.assertTrue(caller.wait_for("The Game of Big & Small Words"))

                    sysop.send("F8")
                    self.assertTrue(caller.wait_for("Thank you for using Tilehunt"))
                    self.assertEqual(sysop.wait_exit(DEADLINE), 0)
            finally:
                socat.terminate()
                socat.wait()
                if caller is not None:
                    caller.close()


if __name__ == "__main__":
    unittest.main(verbosity=2)
