"""The sysop at the local screen (a tmux pane) while a caller is on COM1 (a socat pty pair and
pyte): the shell on F5, a chat on F10 ended by ESC, and F8 sending the caller back; and the
BBS ending the call (SIGHUP) while the sysop is in the shell or in a chat: the door ends the
shell and the call at once, with the drop file written back."""

import os
import shutil
import signal
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import BINARY, DEADLINE, OLD, Pane, SerialLine, bbs_node  # noqa: E402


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

    def test_the_call_ends_during_the_shell_and_the_chat(self):
        for tool in ("socat", "tmux"):
            if not shutil.which(tool):
                self.skipTest(f"{tool} is not installed")
        for key, shown in (("F5", "Sysop has exited to DOS ..."), ("F10", "Sysop CHAT active at")):
            with self.subTest(key), tempfile.TemporaryDirectory() as work:
                drop, config = bbs_node(work, "Sysop BBS", old=True)
                shell = os.path.join(work, "shell.sh")
                with open(shell, "w") as f:
                    f.write("#!/bin/sh\necho in-the-sysop-shell\nread answer\n")
                os.chmod(shell, 0o755)
                line = SerialLine(work)
                caller = line.caller()
                try:
                    env = {"GATEHOUSE_COM1": line.com1, "SHELL": shell}
                    with Pane(f"{BINARY} {config}", 80, 25, env=env, cwd=work) as sysop:
                        self.assertTrue(caller.wait_for("The Game of Big & Small Words"))
                        with open(f"/proc/{sysop.pid()}/task/{sysop.pid()}/children") as f:
                            door = int(f.read().split()[0])  # the pane's shell runs the door
                        sysop.wait_for_text("HOME=Help")
                        sysop.send(key)
                        self.assertTrue(caller.wait_for(shown))
                        os.kill(door, signal.SIGHUP)
                        end = time.monotonic() + DEADLINE
                        while os.path.exists(f"/proc/{door}") and time.monotonic() < end:
                            caller.pump(0.05)
                        self.assertFalse(os.path.exists(f"/proc/{door}"), "the door did not end")
                        self.assertNotEqual(os.stat(drop).st_mtime, OLD, "DOOR.SYS written back")
                finally:
                    line.close()
                    caller.close()


if __name__ == "__main__":
    unittest.main(verbosity=2)
