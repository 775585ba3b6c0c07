"""The web node's query string reaches no shell: scripts/web-node --call, run as the web
server runs it for one WebSocket (QUERY_STRING in its environment), with the real door program
reading the fields. File-name patterns in the query are plain text: a list asked for with a
pattern that would walk the whole disk comes at once, and a field planted as a file name in the
door's directory is not found by a pattern. The call itself (the door's last step) is left out:
the door given to the script runs the real one for everything but the call."""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import BINARY, SOURCE, crlf, read_lines  # noqa: E402

WEB_NODE = os.path.join(SOURCE, "scripts", "web-node")
AT_ONCE = 5  # seconds: the list is a file read; walking / for a pattern takes far longer


class WebQuery(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.work)
        self.dir = os.path.join(self.work, "door")
        os.mkdir(self.dir)
        with open(os.path.join(self.dir, "Tilhunt.BUL"), "wb") as f:
            f.write(crlf("Tilhunt.BLT", " 150 ,Pat Doe", *["0,NO NAME"] * 9))
        # A name a pattern in the query would find: the directory's files are the caller's to name.
        open(os.path.join(self.dir, "name=Planted"), "w").close()
        self.door = os.path.join(self.work, "door-but-the-call")
        with open(self.door, "w") as f:
            f.write(f'#!/bin/sh\ncase $1 in --query|--guest|--claim-node) exec "{BINARY}" "$@" ;; esac\nexit 0\n')
        os.chmod(self.door, 0o755)

    def call(self, query):
        return subprocess.run([WEB_NODE, "--call", self.dir, self.door], stdin=subprocess.DEVNULL,
                              capture_output=True, timeout=AT_ONCE, env=dict(os.environ, QUERY_STRING=query))

    def guest_name(self):
        path = os.path.join(self.dir, "node1", "DOOR.SYS")
        return read_lines(path)[9].decode("cp437") if os.path.exists(path) else None

    def test_the_top_ten_asked_for_with_a_pattern_comes_at_once(self):
        run = self.call("view=top&/*/*/*/*/*/*/*")
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertEqual(run.stdout.split(b"\n")[0], b" 150 ,Pat Doe")

    def test_the_name_is_the_field_the_page_sent(self):
        cases = [
            ("nam*", "GUEST CALLER", b""),               # no field: a pattern finds no file
            ("name=Ann%20B%C3%A9&view=*", "Ann Bé", b""),  # UTF-8 from the page, in code page 437
            ("name=*", "*", b""),
            ("name=a%00b", None, b"That name cannot be used."),
        ]
        for query, name, said in cases:
            with self.subTest(query=query):
                shutil.rmtree(os.path.join(self.dir, "node1"), ignore_errors=True)
                run = self.call(query)
                self.assertEqual(run.returncode, 0, run.stderr)
                self.assertEqual(self.guest_name(), name)
                self.assertEqual(run.stdout.strip(), said)


if __name__ == "__main__":
    unittest.main(verbosity=2)
