"""Telnet set-up time: a caller of the telnet service (scripts/telnet-node behind socat, as
inetd would start it) from the connection made until the title is drawn, the name question
answered with ENTER at once. The caller is a small client here that answers the door's
telnet offers and cursor-position questions the moment they arrive, as a terminal program
does, so the figure is the door's own time. Median of 20 (5 with BENCH_SMOKE=1)."""

import os
import re
import select
import shutil
import socket
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from benchlib import BINARY, SMOKE, SOURCE, figure, require_binary  # noqa: E402

sys.path.insert(0, os.path.join(SOURCE, "tests", "e2e"))
from harness import free_port, listening, write_config  # noqa: E402

RUNS = 5 if SMOKE else 20
NODE_SCRIPT = os.path.join(SOURCE, "scripts", "telnet-node")
IAC, DONT, DO, WONT, WILL, SB, SE = 255, 254, 253, 252, 251, 250, 240
BINARY_OPTION, ECHO, SGA = 0, 1, 3
PROMPT = b"Your name (ENTER for GUEST CALLER):"
TITLE = "The Game of Big & Small Words"
ESCAPES = re.compile(rb"\x1b\[[0-9;?]*[A-Za-z]")


class Caller:
    """A telnet client that agrees to character mode and answers each ESC [6n."""

    def __init__(self, port):
        self.sock = socket.create_connection(("127.0.0.1", port))
        self.sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        self.text = b""
        self.pending = b""

    def answer(self, data):
        data = self.pending + data
        self.pending = b""
        replies, i = b"", 0
        while i < len(data):
            b = data[i]
            if b != IAC:
                self.text += data[i:i + 1]
                i += 1
                continue
            if i + 1 >= len(data):
                break
            command = data[i + 1]
            if command in (DO, DONT, WILL, WONT):
                if i + 2 >= len(data):
                    break
                option = data[i + 2]
                agreed = option in (BINARY_OPTION, ECHO, SGA)
                if command == WILL:
                    replies += bytes([IAC, DO if agreed else DONT, option])
                elif command == DO:
                    replies += bytes([IAC, WILL if agreed and option != ECHO else WONT, option])
                i += 3
            elif command == SB:
                end = data.find(bytes([IAC, SE]), i)
                if end < 0:
                    break
                i = end + 2
            else:
                if command == IAC:
                    self.text += b"\xff"
                i += 2
        self.pending = data[i:]
        asked = self.text.count(b"\x1b[6n")
        if asked:
            self.text = self.text.replace(b"\x1b[6n", b"")
            replies += b"\x1b[1;2R" * asked
        if replies:
            self.sock.sendall(replies)

    def wait_for(self, found, deadline):
        while not found():
            left = deadline - time.monotonic()
            if left <= 0:
                raise SystemExit(f"the telnet caller saw no more than: {self.text[-300:]!r}")
            ready, _, _ = select.select([self.sock], [], [], left)
            if ready:
                data = self.sock.recv(65536)
                if not data:
                    raise SystemExit(f"the service closed the connection: {self.text[-300:]!r}")
                self.answer(data)

    def shown(self):
        return ESCAPES.sub(b"", self.text).decode("cp437")

    def close(self):
        self.sock.close()


def one_call(port):
    """Seconds from connect() until the title's text has arrived."""
    start = time.monotonic()
    caller = Caller(port)
    try:
        deadline = start + 30
        caller.wait_for(lambda: PROMPT in caller.text, deadline)
        caller.sock.sendall(b"\r")
        caller.wait_for(lambda: TITLE in caller.shown(), deadline)
        return time.monotonic() - start
    finally:
        caller.close()


def main():
    require_binary()
    if not shutil.which("socat"):
        sys.exit("socat is not installed (scripts/setup installs it)")
    with tempfile.TemporaryDirectory() as work:
        write_config(os.path.join(work, "telnet.cfg"), f"{work}/node%PCBNODE%/DOOR.SYS", "TileHunt Online")
        port = free_port()
        service = subprocess.Popen(
            ["socat", f"TCP-LISTEN:{port},reuseaddr,fork", f"EXEC:{NODE_SCRIPT} {work} {BINARY},nofork"],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True,
            env=dict(os.environ, TILEHUNT_NODES="64"))
        try:
            deadline = time.monotonic() + 10
            while not listening(port):
                if time.monotonic() > deadline:
                    sys.exit("socat does not listen")
                time.sleep(0.02)
            times = [one_call(port) for _ in range(RUNS)]
        finally:
            os.killpg(service.pid, 15)
            service.wait(timeout=10)
    figure(f"telnet connect to the drawn title, median of {RUNS}", f"{statistics.median(times) * 1000:.1f}", "ms", 40)
    figure(f"telnet connect to the drawn title, best of {RUNS}", f"{min(times) * 1000:.1f}", "ms")


if __name__ == "__main__":
    main()
