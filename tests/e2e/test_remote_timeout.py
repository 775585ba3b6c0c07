"""Keyboard inactivity on a remote call, with the door's clock running thirty times fast
(libfaketime): the idle caller is told, thanked and sent back, and DOOR.SYS is written back."""

import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_remote_pty import BINARY, DEADLINE, DOOR_SYS, Caller  # noqa: E402


class IdleCaller(unittest.TestCase):
    def test_idle_caller_is_timed_out(self):
        if not shutil.which("faketime") or not shutil.which("socat"):
            self.skipTest("faketime or socat is not installed")
        with tempfile.TemporaryDirectory() as work:
            os.makedirs(os.path.join(work, "node1"))
            door_sys = os.path.join(work, "node1", "door.sys")
            with open(door_sys, "wb") as f:
                f.write(b"".join(line.encode() + b"\r\n" for line in DOOR_SYS))
            os.utime(door_sys, (946684800, 946684800))
            config = os.path.join(work, "tilehunt.cfg")
            with open(config, "wb") as f:
                f.write(f"{work}/NODE1/DOOR.SYS\r\nIdle BBS\r\nSam\r\nSysop\r\n".encode())
            com1, line = os.path.join(work, "com1"), os.path.join(work, "line")
            socat = subprocess.Popen(["socat", f"PTY,raw,echo=0,link={com1}", f"PTY,raw,echo=0,link={line}"],
                                     stderr=subprocess.DEVNULL)
            door = None
            caller = None
            try:
                end = time.monotonic() + DEADLINE
                while not (os.path.exists(com1) and os.path.exists(line)):
                    self.assertLess(time.monotonic(), end, "socat made no pty pair")
                    time.sleep(0.05)
                caller = Caller(line)
                env = dict(os.environ, GATEHOUSE_COM1=com1, TERM="dumb")
                door = subprocess.Popen(["faketime", "-f", "+0 x30", BINARY, config], stdin=subprocess.PIPE,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, cwd=work, env=env)
                self.assertTrue(caller.wait_for("Press (ENTER) to Continue"))  # and nobody presses it
                self.assertTrue(caller.wait_for("Keyboard timeout after 5.0 minutes . . ."),
                                "\n".join(caller.screen.display))
                self.assertTrue(caller.wait_for("Thank you for using Tilehunt"))
                door.wait(timeout=DEADLINE)
                self.assertEqual(door.returncode, 0, door.stderr.read())
                self.assertGreater(os.stat(door_sys).st_mtime, 946684800, "the drop file is written back")
                self.assertFalse(os.path.exists(os.path.join(work, "GHOUSE.ERR")))
            finally:
                if door is not None:
                    if door.poll() is None:
                        door.kill()
                        door.wait()
                    door.stdin.close()
                    door.stderr.close()
                socat.terminate()
                socat.wait()
                if caller is not None:
                    caller.close()


if __name__ == "__main__":
    unittest.main(verbosity=2)
