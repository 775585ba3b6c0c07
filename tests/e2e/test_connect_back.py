"""The connect-back hand-over: the BBS listens on a loopback port, writes -1 as the DOOR32.SYS
handle and starts the door with /CONNECT:127.0.0.1:PORT; the door connects and the BBS relays
the caller on that connection (speaking telnet to the caller itself). Here the listener is the
test's own: it accepts one connection and is the caller's terminal (pyte) on it. A whole call
plays to the farewell (with a function key split across two packets typed into an answer); a
second one ends, as carrier loss, when the listener closes. A connect-back that cannot be made
is logged once, and the BBS's SIGHUP ends the door at once both while the connect waits (a
listener whose queue is full) and in the pause after a refused one."""

import os
import signal
import socket
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import BINARY, DEADLINE, Caller, write_config, write_lines  # noqa: E402

SMALL = ["GAL", "AXE", "HAS", "ONE", "SEA", "HEN", "AGE", "LAX", "HEX", "SAGE"]


class ConnectBack(unittest.TestCase):
    def setUp(self):
        work = tempfile.TemporaryDirectory()
        self.addCleanup(work.cleanup)
        self.work = work.name
        with open(os.path.join(self.work, "worddata.dat"), "wb") as f:
            f.write(("GALAXIESHONE".ljust(25) + "".join(w.ljust(5) for w in SMALL)).encode())
        drop = write_lines(os.path.join(self.work, "DOOR32.SYS"),
                           ["2", "-1", "38400", "Listener BBS", "7", "Ann Lee", "ann", "20", "45", "1", "3"])
        self.config = write_config(os.path.join(self.work, "door32.cfg"), drop, "Listener BBS")
        self.listener = socket.socket()
        self.addCleanup(self.listener.close)
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(1)
        port = self.listener.getsockname()[1]
        self.door = subprocess.Popen([BINARY, self.config, f"/CONNECT:127.0.0.1:{port}"], stdin=subprocess.DEVNULL,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, cwd=self.work,
                                     start_new_session=True)
        self.addCleanup(self.door.stderr.close)
        self.addCleanup(lambda: self.door.poll() is None and (self.door.kill(), self.door.wait()))
        self.listener.settimeout(DEADLINE)
        self.connection, _ = self.listener.accept()
        self.addCleanup(self.connection.close)
        self.caller = Caller(fd=self.connection.fileno())

    def ask(self, text, keys):
        self.assertTrue(self.caller.wait_for(text), self.caller.received[-400:])
        self.caller.types(keys)

    def exit_status(self):
        end = time.monotonic() + DEADLINE
        while self.door.poll() is None and time.monotonic() < end:
            self.caller.pump(0.1)
        return self.door.poll()

    def test_a_call_plays_to_the_farewell(self):
        self.ask("The Game of Big & Small Words", b"\r")
        self.ask("Please Make Your Selection?", b"1\r")
        # F5 split across two packets in the middle of the answer types nothing.
        self.ask("Small Words are?", b"ga\x1b[1")
        time.sleep(0.2)
        self.caller.types(b"5~l\r")
        self.ask("You won 50 points", b"\r")
        self.caller.types(b"q\r")
        self.ask("Please Make Your Selection?", b"")
        self.caller.screen.reset()
        self.caller.types(b"q\r")
        self.ask("Would you like to see the Top Ten List?", b"n")
        self.assertEqual(self.exit_status(), 0, self.door.stderr.read())
        self.caller.pump(0.5)
        self.assertIn(b"Thanks for playing", self.caller.received)
        self.assertNotIn(b"\xff", self.caller.received, "no telnet on the BBS's connection")
        # The door's end closes its connection: the BBS takes the caller back.
        self.connection.settimeout(DEADLINE)
        self.assertEqual(self.connection.recv(100), b"")

    def test_the_listener_closing_is_carrier_loss(self):
        self.ask("The Game of Big & Small Words", b"\r")
        self.ask("Please Make Your Selection?", b"")
        self.connection.shutdown(socket.SHUT_RDWR)
        start = time.monotonic()
        while self.door.poll() is None and time.monotonic() - start < 3:
            time.sleep(0.05)
        self.assertEqual(self.door.poll(), 0, "ended within 3 s of the hang-up, exit status 0")


HANG_UP_ENDS_WITHIN = 3  # seconds; the connect waits 10 and the pause after a failure 5


def connections_to(port, state):
    """How many connections to the port are in the state, in the kernel's table (02: SYN sent,
    the answer awaited; 01: established)."""
    with open("/proc/net/tcp") as f:
        return sum(fields[2].split(":")[1] == f"{port:04X}" and fields[3] == state
                   for fields in (line.split() for line in f.readlines()[1:]))


def syn_sent_to(port):
    return connections_to(port, "02")


class ConnectBackThatFails(unittest.TestCase):
    def setUp(self):
        work = tempfile.TemporaryDirectory()
        self.addCleanup(work.cleanup)
        self.work = work.name
        drop = write_lines(os.path.join(self.work, "DOOR32.SYS"),
                           ["2", "-1", "38400", "Listener BBS", "7", "Ann Lee", "ann", "20", "45", "1", "3"])
        self.config = write_config(os.path.join(self.work, "door32.cfg"), drop, "Listener BBS")

    def start(self, port):
        self.door = subprocess.Popen([BINARY, self.config, f"/CONNECT:127.0.0.1:{port}"], stdin=subprocess.DEVNULL,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, cwd=self.work)
        self.addCleanup(lambda: self.door.poll() is None and (self.door.kill(), self.door.wait()))

    def wait_for(self, condition, what):
        end = time.monotonic() + DEADLINE
        while not condition():
            self.assertTrue(not hasattr(self, "door") or self.door.poll() is None, f"the door ended before {what}")
            self.assertLess(time.monotonic(), end, f"timed out waiting for {what}")
            time.sleep(0.02)

    def hang_up(self):
        self.door.send_signal(signal.SIGHUP)
        try:
            self.assertEqual(self.door.wait(timeout=HANG_UP_ENDS_WITHIN), 0)
        except subprocess.TimeoutExpired:
            self.fail(f"SIGHUP did not end the door within {HANG_UP_ENDS_WITHIN} s")

    def log_entries(self):
        path = os.path.join(self.work, "GHOUSE.ERR")
        with open(path, "rb") as f:
            lines = f.read().decode("latin-1").split("\r\n")
        return [(line, lines[n + 1]) for n, line in enumerate(lines) if line.startswith("Gatehouse: ERROR #")]

    def test_sighup_while_the_connect_waits(self):
        # A listener that accepts nothing, its queue full: the door's connect waits for an answer.
        listener = socket.socket()
        self.addCleanup(listener.close)
        listener.bind(("127.0.0.1", 0))
        listener.listen(0)
        port = listener.getsockname()[1]
        queued = []
        for _ in range(2):
            s = socket.socket()
            s.setblocking(False)
            s.connect_ex(("127.0.0.1", port))
            queued.append(s)
            self.addCleanup(s.close)
        # One is taken into the full queue, the other waits: only then is the count settled.
        self.wait_for(lambda: connections_to(port, "01") == 1 and syn_sent_to(port) == 1, "the queue to fill")
        before = syn_sent_to(port)
        self.start(port)
        self.wait_for(lambda: syn_sent_to(port) > before, "the door's connect")
        self.hang_up()
        entries = self.log_entries()
        self.assertEqual(len(entries), 1, entries)
        self.assertIn(f"cannot connect to the BBS at 127.0.0.1:{port}: the call ended", entries[0][1])

    def test_a_refused_connect_is_logged_once_and_sighup_ends_the_pause(self):
        with socket.socket() as s:
            s.bind(("127.0.0.1", 0))
            port = s.getsockname()[1]  # nothing listens there once it is closed
        self.start(port)
        self.wait_for(lambda: os.path.exists(os.path.join(self.work, "GHOUSE.ERR")), "the failure logged")
        self.hang_up()
        entries = self.log_entries()
        self.assertEqual(len(entries), 1, entries)
        self.assertIn("Connection refused", entries[0][1])


if __name__ == "__main__":
    unittest.main(verbosity=2)
