"""The install guide's (docs/install.md) recipes for installing the door on a BBS, each run as written there: a
standard-I/O door on a pseudo-terminal that is the door's controlling terminal (as a BBS that
forks its doors onto a pty runs them), a DOOR.SYS door on a serial port (a pty's slave named by
GATEHOUSE_COM1), a socket door with DOOR32.SYS, and two nodes sharing one configuration file
through %PCBNODE%. Each call is taken to the menu and ended as a caller would end it; the drop
file must come back written."""

import os
import socket
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import (BINARY, DEADLINE, OLD, Caller, TelnetCaller, door_process, door_sys,  # noqa: E402
                     read_lines, wait_pid, write_config, write_lines)


class Install(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.TemporaryDirectory()
        self.bbs = self.work.name  # stands for /home/bbs
        self.door_dir = os.path.join(self.bbs, "doors", "tilehunt")
        os.makedirs(self.door_dir)

    def tearDown(self):
        self.work.cleanup()

    def node_dir(self, number):
        path = os.path.join(self.bbs, "node" + str(number))
        os.makedirs(path, exist_ok=True)
        return path

    def config(self, name, drop_path):
        return write_config(os.path.join(self.door_dir, name), drop_path, "My BBS")

    def door_sys(self, number):
        return write_lines(os.path.join(self.node_dir(number), "DOOR.SYS"), door_sys(node=number), old=True)

    def assert_written_back(self, path, name_line, name=b"JOHN SMITH"):
        self.assertGreater(os.stat(path).st_mtime, OLD, f"{path} is written back")
        self.assertEqual(read_lines(path)[name_line], name)
        log = os.path.join(self.door_dir, "GHOUSE.ERR")  # may hold standard error, kept off the line
        if os.path.exists(log):
            with open(log, "rb") as f:
                self.assertEqual(f.read(), b"", "nothing logged")

    def quit_from_menu(self, caller):
        """The caller comes to the menu, sees a key echoed by the door as soon as it is typed
        (no line discipline in between), takes it back, leaves with Q and declines the top ten."""
        self.assertTrue(caller.wait_for("The Game of Big & Small Words"), caller.received[-400:])
        caller.types(b"\r")
        self.assertTrue(caller.wait_for("Please Make Your Selection?"), "\n".join(caller.screen.display))
        caller.types(b"x")
        end = time.monotonic() + DEADLINE
        while b"\x1b[1;31;40mx" not in caller.received and time.monotonic() < end:
            caller.pump(0.1)
        self.assertIn(b"\x1b[1;31;40mx", caller.received, "a key reaches the door on its own")
        caller.types(b"\x08Q\r")
        self.assertTrue(caller.wait_for("Top Ten List?"), "\n".join(caller.screen.display))
        caller.types(b"N")
        self.assertTrue(caller.wait_for("Thank you for using Tilehunt"), "\n".join(caller.screen.display))

    def call(self, args, caller, **popen):
        """One call of the door, started from its directory with no terminal of its own."""
        try:
            with door_process(args, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, cwd=self.door_dir,
                              start_new_session=True, **popen) as door:
                self.quit_from_menu(caller)
                door.wait(timeout=DEADLINE)
        finally:
            caller.close()
        self.assertEqual(door.returncode, 0, door.errors)

    def test_standard_io_door_on_the_bbs_pty(self):
        drop = self.door_sys(1)
        config = self.config("node1.cfg", f"{self.bbs}/node1/DOOR.SYS")
        pid, master = os.forkpty()  # the pty is the door's controlling terminal, as a BBS makes it
        if pid == 0:
            try:
                os.chdir(self.door_dir)
                os.execve(BINARY, [BINARY, config, "/FD"], dict(os.environ, TERM="ansi"))
            finally:
                os._exit(127)
        caller = Caller(fd=master)
        try:
            self.quit_from_menu(caller)
            self.assertNotIn(b"HOME=Help", caller.received, "the sysop's status area reached the caller")
            self.assertEqual(wait_pid(pid, caller), 0)
        finally:
            caller.close()
        self.assert_written_back(drop, 9)

    def test_door_sys_on_a_serial_port(self):
        master, slave = os.openpty()  # the slave stands for /dev/ttyS0 with a modem on it
        drop = self.door_sys(1)
        config = self.config("node1.cfg", f"{self.bbs}/node1/DOOR.SYS")
        try:
            self.call([config], Caller(fd=master), env=dict(os.environ, GATEHOUSE_COM1=os.ttyname(slave)))
        finally:
            os.close(slave)
        self.assert_written_back(drop, 9)

    def test_socket_door_with_door32_sys(self):
        listener = socket.create_server(("127.0.0.1", 0))
        client = socket.create_connection(listener.getsockname())
        accepted, _ = listener.accept()
        listener.close()
        drop = os.path.join(self.node_dir(3), "door32.sys")
        write_lines(drop, ["2", str(accepted.fileno()), "38400", "My BBS 1.0", "7", "John Smith", "Johnny",
                           "100", "60", "1", "3"], old=True)
        config = self.config("door32.cfg", f"{self.bbs}/node%PCBNODE%/DOOR32.SYS")
        caller = TelnetCaller(client)
        with accepted:
            self.call([config], caller, pass_fds=[accepted.fileno()], env=dict(os.environ, PCBNODE="3"))
        self.assertGreater(caller.negotiations, 0, "the door speaks telnet where DOOR32.SYS says so")

    def test_nodes_share_one_configuration(self):
        config = self.config("tilehunt.cfg", f"{self.bbs}/node%PCBNODE%/DOOR.SYS")
        calls = []
        for number in (1, 2):
            drop = self.door_sys(number)
            ours, theirs = socket.socketpair()
            door = subprocess.Popen([BINARY, config, "/FD"], stdin=theirs.fileno(), stdout=theirs.fileno(),
                                    stderr=subprocess.PIPE, cwd=self.door_dir, start_new_session=True,
                                    env=dict(os.environ, PCBNODE=str(number), TERM="dumb"))
            theirs.close()
            calls.append((door, Caller(fd=os.dup(ours.fileno())), drop))
            ours.close()
        try:
            for _, caller, _ in calls:
                self.quit_from_menu(caller)
            for door, caller, drop in calls:
                door.wait(timeout=DEADLINE)
                self.assertEqual(door.returncode, 0, door.stderr.read())
                self.assert_written_back(drop, 9)
        finally:
            for door, caller, _ in calls:
                if door.poll() is None:
                    door.kill()
                    door.wait()
                door.stderr.close()
                caller.close()
        self.assertEqual(read_lines(calls[1][2])[3], b"2", "node 2 wrote its own file")


if __name__ == "__main__":
    unittest.main(verbosity=2)
