"""The sysop at the local screen (a tmux pane) while a caller is on COM1 (a socat pty pair and
pyte): the shell on F5, a chat on F10 ended by ESC, and F8 sending the caller back."""

import os
import shutil
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import BINARY, DEADLINE, Pane, SerialLine, bbs_node  # noqa: E402


class SysopAtTheConsole(unittest.TestCase):
    def test_shell_chat_and_end_of_call(self):
        for tool in ("socat", "tmux"):
            if not shutil.which(tool):
                self.skipTest(f"{tool} is not installed")
        with tempfile.TemporaryDirectory() as work:
            _, config = bbs_node(work, "Sysop BBS")
            shell = os.path.join(work, "shell.sh")
            with open(shell, "w") as f:
                f.write("#!/bin/sh\necho in-the-sysop-shell\nread answer\n")
            os.chmod(shell, 0o755)
            line = SerialLine(work)
            caller = None
            try:
                caller = line.caller()
                env = {"GATEHOUSE_COM1": line.com1, "SHELL": shell}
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
                line.close()
                if caller is not None:
                    caller.close()


if __name__ == "__main__":
    unittest.main(verbosity=2)
