"""A call that the BBS's DOOR.SYS marks as local, run by the real door on a terminal: the
configuration and drop file are found without regard to case, the caller's name and time
come from the file, and the sysop's F8 ends the call with the file written back."""

import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from tmuxpane import Pane  # noqa: E402

BINARY = os.path.abspath(os.environ.get("TILEHUNT_BIN", "build/tilehunt"))

DOOR_SYS = [
    "LOCAL", "19200", "8", "1", "19200", "Y", "N", "N", "N", "JOHN SMITH", "Springfield, IL",
    "217-555-1212", "217-555-3434", "SECRET", "100", "42", "12/31/93", "3600", "60", "GR", "24",
    "N", "1,2,3", "1", "01/01/99", "17", "Z", "5", "12", "100", "1000", "05/12/70", "C:\\BBS\\",
    "C:\\BBS\\GEN\\", "Sam Sysop", "Johnny", "00:00", "Y", "Y", "Y", "7", "0", "12/30/93", "",
    "13:00", "50", "3", "200", "3000", "A comment", "4", "9"]


class LocalDropFile(unittest.TestCase):
    def test_read_and_written_back(self):
        work = tempfile.TemporaryDirectory()
        self.addCleanup(work.cleanup)
        node = os.path.join(work.name, "node1")
        os.mkdir(node)
        door_sys = os.path.join(node, "door.sys")
        with open(door_sys, "wb") as f:
            f.write(b"".join(line.encode() + b"\r\n" for line in DOOR_SYS))
        with open(os.path.join(work.name, "door.cfg"), "wb") as f:
            f.write(b"  %PCBDIR%/NODE1/DOOR.SYS  \r\nThe Board\r\nSam\r\nSysop\r\n")

        pane = Pane(f"{BINARY} DOOR.CFG", 80, 25, cwd=work.name,
                    env={"PCBDIR": work.name, "LANG": "C.UTF-8"})
        self.addCleanup(pane.close)
        rows = pane.wait_for(lambda r: "Welcome to TileHunt" in r[9] and "HOME=Help" in r[24], what="the title")
        self.assertIn("JOHN SMITH", rows[23], "the caller's name in the status area")
        pane.send("F8")
        self.assertEqual(pane.wait_exit(), 0)
        rows = [r.strip() for r in pane.rows()]
        self.assertTrue(any("Please wait while The Board reloads." in r for r in rows), "\n".join(rows))

        with open(door_sys, "rb") as f:
            written = f.read().split(b"\r\n")
        self.assertEqual(written[-1], b"", "every line ends in CR LF")
        lines = [line.decode("latin-1") for line in written[:-1]]
        self.assertEqual(len(lines), 52)
        expected = list(DOOR_SYS)
        expected[0], expected[1] = "COM0:", "LOCAL"   # the port as the door names a local call
        expected[16] = "12-31-93"                      # the date rebuilt with hyphens
        for n in (19, 44):                             # minutes left, and the logon time stamped
            expected[n - 1] = lines[n - 1]
        self.assertEqual(lines, expected)
        self.assertIn(lines[18], ("59", "60"))
        self.assertRegex(lines[43], r"^\d\d:\d\d$")
        self.assertEqual(os.listdir(node), ["door.sys"], "written under its own name, nothing left beside it")
        self.assertFalse(os.path.exists(os.path.join(work.name, "GHOUSE.ERR")))


if __name__ == "__main__":
    unittest.main(verbosity=2)
