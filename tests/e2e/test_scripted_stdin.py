"""A whole local session typed from a script on standard input, with no terminal at all."""

import os
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import BINARY  # noqa: E402

# Each script ends the run only if every key in it was read as the key it stands for: a
# sequence typed as text fills the menu's three places, a second ENTER answers a question
# early, and the door then waits for keys that never come.
SCRIPTS = [
    ("enter as CR", b"\r4\rQ\rn"),
    ("enter as CR LF", b"\r\n4\r\nQ\r\nn"),
    ("enter as LF", b"\n4\nQ\nn"),
    ("F8 ends the call", b"\r\x1b[19~"),
    ("F8 as the PC key", b"\r\x00B"),
    ("unknown sequences are not typed", b"\r\x1b[1;5A\x1b[200~\x1bOxQ\rn"),
    ("sysop chat ended by ESC", b"\r\x1b[21~hello\r\x1b\rQ\rn"),
]


class ScriptedSession(unittest.TestCase):
    def test_scripts_run_to_the_end(self):
        for name, script in SCRIPTS:
            with self.subTest(name), tempfile.TemporaryDirectory() as work:
                try:
                    run = subprocess.run([BINARY, "LOCAL"], input=script, capture_output=True, cwd=work, timeout=15)
                except subprocess.TimeoutExpired:
                    self.fail(f"{name}: the door was still waiting for keys")
                self.assertEqual(run.returncode, 0, run.stderr)
                self.assertEqual(run.stdout, b"", "a headless run leaves nothing on standard output")


if __name__ == "__main__":
    unittest.main(verbosity=2)
