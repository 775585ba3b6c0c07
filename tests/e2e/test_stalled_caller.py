"""Callers who hold the door's output up, on each kind of line: COM1 as a socat pty pair, the
BBS's pty with "/FD" (a forkpty launcher) and a telnet socket with small buffers on "/FD".
One caller sends XOFF (0x13), the other types on without reading what comes back. Either way
the BBS's SIGHUP ends the call within three seconds, with exit status 0 and DOOR.SYS written
back. On the BBS's own connection 0x13 is just a key and stops nothing."""

import errno
import fcntl
import os
import pty
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import BINARY, DEADLINE, OLD, SOURCE, Caller, SerialLine, TelnetCaller, bbs_node, read_lines  # noqa: E402

XOFF = b"\x13"
SMALL = 4096  # socket buffer sizes for the telnet line
HELD = 1.5  # seconds the caller's keys must go untaken to call the door held up


def set_nonblocking(fd):
    fcntl.fcntl(fd, fcntl.F_SETFL, fcntl.fcntl(fd, fcntl.F_GETFL) | os.O_NONBLOCK)


class Line:
    """One kind of caller's line with the door on it: start() runs the door, caller is the
    caller's end, hang_up() is the BBS's SIGHUP, exited() the door's exit status or None."""

    def __init__(self, test):
        self.test = test

    # A door run as a subprocess (self.door).
    def hang_up(self):
        self.door.send_signal(signal.SIGHUP)

    def exited(self):
        return self.door.poll()

    def close(self):
        if self.door.poll() is None:
            self.door.kill()
            self.door.wait()


class ComPtyPair(Line):
    def __init__(self, test, clock=()):
        super().__init__(test)
        self.clock = list(clock)  # a faketime command line to run the door under

    def start(self, config):
        self.serial = SerialLine(self.test.work)
        self.caller = self.serial.caller()
        env = dict(os.environ, GATEHOUSE_COM1=self.serial.com1, TERM="dumb")
        self.door = subprocess.Popen([*self.clock, BINARY, config], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL, cwd=self.test.work, env=env, start_new_session=True)

    def close(self):
        super().close()
        self.serial.close()
        self.caller.close()


class FdPty(Line):
    """The door forked onto a pty, as BBSes that run doors on a pseudo-terminal start them."""

    def start(self, config):
        self.status = None
        self.pid, master = pty.fork()
        if self.pid == 0:
            os.chdir(self.test.work)
            os.execve(BINARY, [BINARY, config, "/FD"], dict(os.environ, TERM="xterm"))
        set_nonblocking(master)
        self.caller = Caller(fd=master)

    def hang_up(self):
        os.kill(self.pid, signal.SIGHUP)  # the pty stays open, full of what the caller never read

    def exited(self):
        if self.status is None:
            done, status = os.waitpid(self.pid, os.WNOHANG)
            if done:
                self.status = os.waitstatus_to_exitcode(status)
        return self.status

    def close(self):
        if self.exited() is None:
            os.kill(self.pid, signal.SIGKILL)
            os.waitpid(self.pid, 0)
        self.caller.close()


class TelnetSocket(Line):
    """A TCP connection over the loopback handed to the door on standard input and output,
    both ends with small buffers; the caller refuses every option the door offers."""

    def start(self, config):
        listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        listener.bind(("127.0.0.1", 0))
        listener.listen(1)
        self.client = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.client.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, SMALL)
        self.client.setsockopt(socket.SOL_SOCKET, socket.SO_SNDBUF, SMALL)
        self.client.connect(listener.getsockname())
        door_end, _ = listener.accept()
        listener.close()
        door_end.setsockopt(socket.SOL_SOCKET, socket.SO_SNDBUF, SMALL)
        door_end.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, SMALL)
        self.door = subprocess.Popen([BINARY, config, "/FD"], stdin=door_end, stdout=door_end,
                                     stderr=subprocess.DEVNULL, cwd=self.test.work, start_new_session=True)
        door_end.close()
        set_nonblocking(self.client.fileno())
        self.caller = TelnetCaller(self.client)

    def close(self):
        super().close()
        self.client.close()


class StalledCaller(unittest.TestCase):
    def setUp(self):
        if not shutil.which("socat"):
            self.skipTest("socat is not installed")
        self.work = tempfile.mkdtemp()
        self.door_sys, self.config = bbs_node(self.work, "Stall BBS", old=True)
        shutil.copy(os.path.join(SOURCE, "data", "worddata.dat"), os.path.join(self.work, "worddata.dat"))

    def tearDown(self):
        shutil.rmtree(self.work)

    def on_title(self, line):
        line.start(self.config)
        self.addCleanup(line.close)
        self.assertTrue(line.caller.wait_for("The Game of Big & Small Words"), line.caller.received[-400:])

    def held_up(self, line):
        """Keys the caller keeps typing without reading, each answered by a beep once the pause's
        line is full, until the door takes none for a while: it is waiting for the line."""
        untaken_since = None
        end = time.monotonic() + DEADLINE
        while time.monotonic() < end:
            try:
                os.write(line.caller.fd, b"x" * 512)
                untaken_since = None
            except OSError as e:
                self.assertIn(e.errno, (errno.EAGAIN, errno.EWOULDBLOCK))
                untaken_since = untaken_since or time.monotonic()
                if time.monotonic() - untaken_since >= HELD:
                    return
                time.sleep(0.05)
        self.fail("the door kept taking keys: the line never filled")

    def ends_at_hangup(self, line):
        self.assertIsNone(line.exited(), "the door ended before the hang-up")
        line.hang_up()
        start = time.monotonic()
        while line.exited() is None and time.monotonic() - start < DEADLINE:
            time.sleep(0.02)
        took = time.monotonic() - start
        self.assertIsNotNone(line.exited(), "the door never ended")
        self.assertLess(took, 3.0, "the BBS's hang-up took too long")
        self.assertEqual(line.exited(), 0)
        self.assertGreater(os.stat(self.door_sys).st_mtime, OLD, "DOOR.SYS is written back")
        self.assertEqual(read_lines(self.door_sys)[9], b"JOHN SMITH")
        self.assertFalse(os.path.exists(os.path.join(self.work, "GHOUSE.ERR")))
        return took

    def caller_who_stops_reading(self, line):
        self.on_title(line)
        self.held_up(line)
        self.ends_at_hangup(line)

    def xoff_is_a_key(self, line):
        self.on_title(line)
        line.caller.types(XOFF + b"\r")
        self.assertTrue(line.caller.wait_for("Main Menu"), "0x13 stopped the output")
        self.ends_at_hangup(line)

    def test_com_pty_pair_xoff(self):
        line = ComPtyPair(self)
        self.on_title(line)
        line.caller.types(XOFF + b"\r")  # the menu is drawn into a line held by XOFF
        line.caller.pump(HELD)
        self.assertFalse(line.caller.shows("Main Menu"), "XOFF is flow control on a serial port")
        self.ends_at_hangup(line)

    def test_held_up_past_the_inactivity_limit(self):
        """With the door's clock thirty times fast, XOFF held for the inactivity limit ends the
        call as an idle caller's, with no hang-up needed."""
        if not shutil.which("faketime"):
            self.skipTest("faketime is not installed")
        line = ComPtyPair(self, ["faketime", "-f", "+0 x30"])
        self.on_title(line)
        line.caller.types(XOFF + b"\r")
        end = time.monotonic() + DEADLINE
        while line.exited() is None and time.monotonic() < end:
            time.sleep(0.1)
        self.assertEqual(line.exited(), 0, "the door did not end by itself")
        self.assertGreater(os.stat(self.door_sys).st_mtime, OLD, "DOOR.SYS is written back")
        self.assertFalse(os.path.exists(os.path.join(self.work, "GHOUSE.ERR")))
        line.caller.types(b"\x11")
        line.caller.pump(0.5)
        self.assertFalse(line.caller.shows("Main Menu"), "what was held up is never sent")

    def test_com_pty_pair_not_reading(self):
        self.caller_who_stops_reading(ComPtyPair(self))

    def test_fd_pty_xoff_is_a_key(self):
        self.xoff_is_a_key(FdPty(self))

    def test_fd_pty_not_reading(self):
        self.caller_who_stops_reading(FdPty(self))

    def test_telnet_socket_xoff_is_a_key(self):
        self.xoff_is_a_key(TelnetSocket(self))

    def test_telnet_socket_not_reading(self):
        self.caller_who_stops_reading(TelnetSocket(self))


if __name__ == "__main__":
    unittest.main()
