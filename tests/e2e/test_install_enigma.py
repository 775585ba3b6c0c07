"""The install guide's (docs/install.md) ENiGMA½ recipe as that BBS runs a standard-I/O door: the door entry's cmd and
args (the node's own configuration file and /FD), cwd the door's directory, an environment
that holds only what its env block names, the caller on plain pipes, and one SIGHUP when the
caller hangs up (no SIGTERM after it). The three drop-file types of the recipe: DOOR (DOOR.SYS
with COM0:, as BBSes write for standard-I/O doors), DOOR32 (comm type 0, handle -1) and DORINFO
(COM0). Each call reaches the menu, ends within seconds of the SIGHUP, and the drop file
comes back written where the family writes one."""

import os
import select
import signal
import sys
import tempfile
import time
import unittest

import pyte

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import DEADLINE, OLD, door_process, door_sys, write_config, write_lines  # noqa: E402

MENU = "Please Make Your Selection?"


class PipeCaller:
    """ENiGMA½'s end of the door's standard input and output: a terminal that answers the
    cursor-position request."""

    def __init__(self, to_door, from_door):
        self.to_door, self.from_door = to_door, from_door
        self.screen = pyte.Screen(80, 25)
        self.stream = pyte.ByteStream(self.screen)

    def wait_for(self, text):
        end = time.monotonic() + DEADLINE
        while time.monotonic() < end:
            if any(text in line for line in self.screen.display):
                return True
            ready, _, _ = select.select([self.from_door], [], [], 0.2)
            if ready:
                data = os.read(self.from_door, 65536)
                if not data:
                    return False
                if b"\x1b[6n" in data:
                    os.write(self.to_door, b"\x1b[12;40R")
                self.stream.feed(data)
        return False


class EnigmaRecipe(unittest.TestCase):
    def run_door(self, drop_name, drop_lines, env, node=1):
        with tempfile.TemporaryDirectory() as bbs:
            door_dir = os.path.join(bbs, "doors", "tilehunt")
            node_dir = os.path.join(bbs, "enigma", "drop", f"node{node}")
            os.makedirs(door_dir)
            os.makedirs(node_dir)
            drop = write_lines(os.path.join(node_dir, drop_name), drop_lines, old=True)
            config = os.path.join(door_dir, f"node{node}.cfg")  # args: node{node}.cfg
            write_config(config, os.path.join(node_dir, drop_name), "My BBS")
            to_door_r, to_door_w = os.pipe()
            from_door_r, from_door_w = os.pipe()
            # cmd, args [ "<door dir>/node{node}.cfg", "/FD" ], cwd <door dir>, io: stdio
            with door_process([config, "/FD"], cwd=door_dir, env=env,
                              stdin=to_door_r, stdout=from_door_w, start_new_session=True) as door:
                os.close(to_door_r)
                os.close(from_door_w)
                caller = PipeCaller(to_door_w, from_door_r)
                try:
                    self.assertTrue(caller.wait_for("The Game of Big & Small Words"), "\n".join(caller.screen.display))
                    os.write(to_door_w, b"\r")
                    self.assertTrue(caller.wait_for(MENU), "\n".join(caller.screen.display))
                    door.send_signal(signal.SIGHUP)  # the caller hung up: one SIGHUP, nothing after it
                    self.assertEqual(door.wait(10), 0)
                finally:
                    os.close(to_door_w)
                    os.close(from_door_r)
            errors = door.errors
            self.assertFalse(os.path.exists(os.path.join(door_dir, "GHOUSE.ERR")), errors)
            return os.stat(drop).st_mtime != OLD

    def test_door_sys_with_com0(self):
        # Its env block replaces the whole environment: the door is given nothing else.
        self.assertTrue(self.run_door("DOOR.SYS", door_sys("COM0:"), env={}), "DOOR.SYS written back")

    def test_door32_sys_with_handle_minus_one(self):
        lines = ["0", "-1", "38400", "ENiGMA", "7", "John Smith", "Johnny", "100", "60", "1", "1"]
        self.assertFalse(self.run_door("DOOR32.SYS", lines, env={"GATEHOUSE_CHARSET": "utf8"}),
                         "DOOR32.SYS is only read")

    def test_dorinfo_with_com0(self):
        lines = ["MY BBS", "SAM", "SYSOP", "COM0", "0 BAUD,N,8,1", "0", "JOHN", "SMITH", "Springfield", "1", "100",
                 "60"]
        # The BBS names the file after the node: DORINFO1.DEF on node 1, DORINFO2.DEF on node 2.
        for node in (1, 2):
            with self.subTest(node=node):
                self.assertTrue(self.run_door(f"DORINFO{node}.DEF", lines, env={}, node=node),
                                f"DORINFO{node}.DEF written back")


if __name__ == "__main__":
    unittest.main(verbosity=2)
