"""Keyboard inactivity on a remote call, with the door's clock running thirty times fast
(libfaketime): the idle caller is told, thanked and sent back, and DOOR.SYS is written back."""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import BINARY, DEADLINE, OLD, SerialLine, bbs_node  # noqa: E402


class IdleCaller(unittest.TestCase):
    def test_idle_caller_is_timed_out(self):
        if not shutil.which("faketime") or not shutil.which("socat"):
            self.skipTest("faketime or socat is not installed")
        with tempfile.TemporaryDirectory() as work:
            door_sys, config = bbs_node(work, "Idle BBS", old=True)
            line = SerialLine(work)
            door = None
            caller = None
            try:
                caller = line.caller()
                env = dict(os.environ, GATEHOUSE_COM1=line.com1, TERM="dumb")
                door = subprocess.Popen(["faketime", "-f", "+0 x30", BINARY, config], stdin=subprocess.PIPE,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, cwd=work, env=env)
                self.assertTrue(caller.wait_for("Press (ENTER) to Continue"))  # and nobody presses it
                self.assertTrue(caller.wait_for("Keyboard timeout after 5.0 minutes . . ."),
                                "\n".join(caller.screen.display))
                self.assertTrue(caller.wait_for("Thank you for using Tilehunt"))
                door.wait(timeout=DEADLINE)
                self.assertEqual(door.returncode, 0, door.stderr.read())
                self.assertGreater(os.stat(door_sys).st_mtime, OLD, "the drop file is written back")
                self.assertFalse(os.path.exists(os.path.join(work, "GHOUSE.ERR")))
            finally:
                if door is not None:
                    if door.poll() is None:
                        door.kill()
                        door.wait()
                    door.stdin.close()
                    door.stderr.close()
                line.close()
                if caller is not None:
                    caller.close()


if __name__ == "__main__":
    unittest.main(verbosity=2)
