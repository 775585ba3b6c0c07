"""A call that the BBS's DOOR.SYS marks as local, run by the real door on a terminal: the
configuration and drop file are found without regard to case, the caller's name and time
come from the file, and the sysop's F8 ends the call with the file written back."""

import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import BINARY, FULL, Pane, door_sys, read_lines, write_config, write_lines  # noqa: E402

LOCAL_DOOR_SYS = door_sys("LOCAL", length=FULL)


class LocalDropFile(unittest.TestCase):
    def test_read_and_written_back(self):
        work = tempfile.TemporaryDirectory()
        self.addCleanup(work.cleanup)
        node = os.path.join(work.name, "node1")
        os.mkdir(node)
        drop = write_lines(os.path.join(node, "door.sys"), LOCAL_DOOR_SYS)
        write_config(os.path.join(work.name, "door.cfg"), "  %PCBDIR%/NODE1/DOOR.SYS  ", "The Board")

        pane = Pane(f"{BINARY} DOOR.CFG", 80, 25, cwd=work.name,
                    env={"PCBDIR": work.name, "LANG": "C.UTF-8"})
        self.addCleanup(pane.close)
        rows = pane.wait_for(lambda r: "Welcome to TileHunt" in r[9] and "HOME=Help" in r[24], what="the title")
        self.assertIn("JOHN SMITH", rows[23], "the caller's name in the status area")
        pane.send("F8")
        self.assertEqual(pane.wait_exit(), 0)
        rows = [r.strip() for r in pane.rows()]
        self.assertTrue(any("Please wait while The Board reloads." in r for r in rows), "\n".join(rows))

        written = read_lines(drop)
        self.assertEqual(written[-1], b"", "every line ends in CR LF")
        lines = [line.decode("latin-1") for line in written[:-1]]
        self.assertEqual(len(lines), 52)
        expected = list(LOCAL_DOOR_SYS)
        expected[0], expected[1] = "COM0:", "LOCAL"   # the port as the door names a local call
        expected[16] = "12-31-93"                      # the last call's date in its hyphen form
        for n in (19, 44):                             # minutes left, and the logon time stamped
            expected[n - 1] = lines[n - 1]
        self.assertEqual(lines, expected)
        self.assertIn(lines[18], ("59", "60"))
        self.assertRegex(lines[43], r"^\d\d:\d\d$")
        self.assertEqual(os.listdir(node), ["door.sys"], "written under its own name, nothing left beside it")
        self.assertFalse(os.path.exists(os.path.join(work.name, "GHOUSE.ERR")))


if __name__ == "__main__":
    unittest.main(verbosity=2)
