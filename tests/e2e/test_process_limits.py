"""The door started the way a careless launcher starts it, on a BBS's local call (DOOR.SYS
line 1 COM0:, no line): with standard input closed, and under a file-size limit.

- Standard input closed: nothing of the door's own (its spy socket) becomes descriptor 0; the
  call ends by itself at the keyboard's inactivity limit (the door's clock runs thirty times
  fast), and the BBS's SIGHUP ends it at once; either way DOOR.SYS is written back.
- A file-size limit (RLIMIT_FSIZE) smaller than the bulletins: the write fails as a write, is
  logged with its reason, the drop file stays as the BBS wrote it and no new file is left.
"""

import os
import resource
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import BINARY, DEADLINE, OLD, SOURCE, door_sys, error_log, write_config, write_lines  # noqa: E402

SIZE_LIMIT = 512  # bytes: more than the error log's lines, less than the plain bulletin


class LocalCall(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.work)
        shutil.copy(os.path.join(SOURCE, "data", "worddata.dat"), self.work)
        self.drop = write_lines(os.path.join(self.work, "DOOR.SYS"), door_sys(port="COM0:"), old=True)
        with open(self.drop, "rb") as f:
            self.drop_bytes = f.read()
        self.config = write_config(os.path.join(self.work, "door.cfg"), self.drop, "Local BBS")

    def start(self, command, **popen):
        door = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, cwd=self.work,
                                env=dict(os.environ, TERM="dumb"), **popen)
        self.addCleanup(lambda: door.poll() is None and (door.kill(), door.wait()))
        return door

    def log(self):
        return error_log(self.work)

    def test_standard_input_closed(self):
        for end in ("inactivity", "SIGHUP"):
            with self.subTest(end):
                os.utime(self.drop, (OLD, OLD))
                clock = ["faketime", "-f", "+0 x30"] if end == "inactivity" else []
                if clock and not shutil.which("faketime"):
                    self.skipTest("faketime is not installed")
                shutil.rmtree(os.path.join(self.work, "spy"), ignore_errors=True)
                door = self.start(["sh", "-c", 'exec "$@" <&-', "sh", *clock, BINARY, self.config])
                spy = os.path.join(self.work, "spy", "node1.sock")
                end_by = time.monotonic() + DEADLINE
                while not os.path.exists(spy):
                    self.assertIsNone(door.poll(), "the door ended at the start")
                    self.assertLess(time.monotonic(), end_by, "the door did not start")
                    time.sleep(0.02)
                if end == "SIGHUP":
                    # (The clock's wrapper holds descriptors of its own: only the door alone is looked at.)
                    self.assertEqual(os.readlink(f"/proc/{door.pid}/fd/0"), "/dev/null")
                    door.send_signal(signal.SIGHUP)
                self.assertEqual(door.wait(timeout=DEADLINE), 0)
                self.assertNotEqual(os.stat(self.drop).st_mtime, OLD, "DOOR.SYS written back")

    def test_file_size_limit(self):
        def limited():
            resource.setrlimit(resource.RLIMIT_FSIZE, (SIZE_LIMIT, SIZE_LIMIT))

        # To the scoreboard, which writes the bulletins.
        door = self.start([BINARY, self.config], stdin=subprocess.PIPE, preexec_fn=limited)
        door.stdin.write(b"\r3\r\r\x1b[19~")
        door.stdin.close()
        self.assertEqual(door.wait(timeout=DEADLINE), 0)
        self.assertIn("Gatehouse: ERROR #  61  in Line 9910 ", self.log())
        self.assertIn("File too large", self.log())
        with open(self.drop, "rb") as f:
            self.assertEqual(f.read(), self.drop_bytes, "the drop file as the BBS wrote it")
        self.assertEqual([n for n in os.listdir(self.work) if n.startswith(".")], [], "a new file left behind")


if __name__ == "__main__":
    unittest.main(verbosity=2)
