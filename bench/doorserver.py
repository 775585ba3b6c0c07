"""The door server's callers: 1000 RLogin connections from 20 boards to one
`tilehunt --door-server` on a loopback port, each a BBS's module as it connects (handshake,
the caller's terminal answering the probe) taken to the main menu. First, 20 calls one at a
time on the idle server: connection to title, median and worst; then the 1000 started
together (the same, while the others start). Then what they cost while idle at the menu: CPU
of all of them over 30 s (the server's listener included) and wake-ups per call, taken before
any has been idle 50 s. Then, with 200 kept, private dirty memory per call and the sum of their
Pss, beside 200 door calls on socket pairs (as a BBS starts its doors, the figures of calls.py)
measured the same way in the same run. BENCH_SMOKE=1 runs 24 calls (12 kept) for 3 s."""

import os
import resource
import socket
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from benchlib import BINARY, SMOKE, figure, require_binary  # noqa: E402
from calls import REFRESH_FROM, TO_THE_MENU, Node, answer, idle_window, pump, report_idle, report_memory  # noqa: E402
from harness import free_port, listening, puzzle_record, write_config  # noqa: E402

CALLS = 24 if SMOKE else 1000
KEPT = 12 if SMOKE else 200
ALONE = 3 if SMOKE else 20
BOARDS = 20
IDLE_SECONDS = 3 if SMOKE else 30
START_DEADLINE = 120


class Caller:
    """One board's caller on a TCP connection, with the same face as calls.Node for pump()."""

    def __init__(self, port, board, number):
        self.number = number
        self.started = time.monotonic()
        self.sock = socket.create_connection(("127.0.0.1", port))
        self.sock.sendall(b"\0" + f"caller{number}".encode() + b"\0" + f"[B{board:02}]caller{number}".encode() +
                          b"\0ansi/38400\0")
        self.sock.setblocking(False)
        self.ours = self.sock.fileno()
        self.seen = b""
        self.script = list(TO_THE_MENU)
        self.state = "calling"
        self.idle_since = None
        self.title_after = None

    take = Node.take

    def send(self, data):
        # The caller's Enter goes back the moment the title has come.
        if data == TO_THE_MENU[0][1] and self.title_after is None:
            self.title_after = time.monotonic() - self.started
        os.write(self.ours, data)

    def close(self):
        self.sock.close()


def children(pid):
    """The server's calls: the processes it started, each a door by now."""
    found = []
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open(f"/proc/{entry}/stat") as f:
                    fields = f.read().rsplit(")", 1)[1].split()
            except OSError:
                continue
            if int(fields[1]) == pid:
                found.append(int(entry))
    return found


def title_figures(what, callers, target=None):
    ms = sorted(c.title_after * 1000 for c in callers if c.title_after is not None)
    if len(ms) < len(callers):
        sys.exit(f"{len(callers) - len(ms)} of {len(callers)} callers never saw the title")
    figure(f"connection to title, {what}, median of {len(ms)}", f"{statistics.median(ms):.1f}", "ms", target)
    figure(f"connection to title, {what}, worst of {len(ms)}", f"{ms[-1]:.1f}", "ms")


def main():
    require_binary()
    limit = resource.getrlimit(resource.RLIMIT_NOFILE)
    if limit[0] < 3 * CALLS + 100:
        resource.setrlimit(resource.RLIMIT_NOFILE, (min(limit[1], 3 * CALLS + 100), limit[1]))
    per_board = -(-CALLS // BOARDS) + 1
    with tempfile.TemporaryDirectory() as work:
        with open(os.path.join(work, "worddata.dat"), "wb") as f:
            f.write(puzzle_record("Abbreviation", ["BRAVE", "TRAIN", "RAIN", "BAIT", "TIE", "ONE", "VAT", "BRA",
                                                   "NAB", "TAN"]))
        with open(os.path.join(work, "members.cfg"), "w") as f:
            for board in range(1, BOARDS + 1):
                f.write(f"B{board:02} 127.0.0.1/32 {per_board} 60 Bench Board {board}\n")
        port = free_port()
        server = subprocess.Popen([BINARY, "--door-server", work, "--port", str(port)], stdout=subprocess.DEVNULL,
                                  stderr=subprocess.DEVNULL, start_new_session=True)
        callers, nodes = [], []
        try:
            end = time.monotonic() + 10
            while not listening(port):
                if server.poll() is not None or time.monotonic() > end:
                    sys.exit("the door server does not listen")
                time.sleep(0.01)

            # One at a time on an idle server, each ended before the next.
            alone = []
            for n in range(ALONE):
                c = Caller(port, n % BOARDS + 1, 100000 + n)
                pump([c], 10, lambda: c.title_after is not None)
                alone.append(c)
                c.close()
            title_figures("one call at a time", alone, 30)
            while children(server.pid):
                time.sleep(0.01)

            start = time.monotonic()
            for number in range(1, CALLS + 1):
                callers.append(Caller(port, (number - 1) % BOARDS + 1, number))
                if number % 25 == 0:
                    pump(callers, 0.01)
            pump(callers, START_DEADLINE, lambda: all(c.state == "idle" for c in callers))
            at_menu = time.monotonic() - start
            stuck = [c.number for c in callers if c.state != "idle"]
            if stuck:
                sys.exit(f"callers {stuck[:10]} never reached the menu")
            figure(f"{CALLS} door-server callers from {BOARDS} boards connected and taken to the menu",
                   f"{at_menu:.2f}", "s")
            title_figures(f"{CALLS} calls started together", callers)
            doors = children(server.pid)
            figure("processes per door-server caller (the door)", f"{len(doors) / CALLS:.2f}", "processes", 1)

            first_idle = min(c.idle_since for c in callers)
            seconds = min(IDLE_SECONDS, first_idle + REFRESH_FROM - 1 - time.monotonic())
            if seconds < IDLE_SECONDS / 2:
                sys.exit(f"the calls took {at_menu:.0f} s to reach the menu: no {IDLE_SECONDS} s before the link refresh")
            measure = idle_window(doors + [server.pid])
            start = time.monotonic()
            pump(callers, seconds)
            elapsed = time.monotonic() - start
            costs = measure()
            report_idle("door-server callers and the server", costs, elapsed, 0.3, 2)

            # Keep some; the others hang up, and their doors end.
            for c in callers[KEPT:]:
                c.close()
            end = time.monotonic() + 30
            while len(children(server.pid)) > KEPT and time.monotonic() < end:
                time.sleep(0.05)
            kept = children(server.pid)
            served = report_memory("door-server caller", kept, 128)

            # Beside them, door calls on socket pairs as a BBS starts them.
            pairs = os.path.join(work, "pairs")
            os.makedirs(pairs)
            config = write_config(os.path.join(pairs, "pairs.cfg"), f"{pairs}/NODE%PCBNODE%/DOOR.SYS", "Bench BBS")
            nodes = [Node(pairs, config, number) for number in range(1, KEPT + 1)]
            pump(nodes, START_DEADLINE, lambda: all(n.state == "idle" for n in nodes))
            pump(nodes, IDLE_SECONDS)  # idle as long as the callers were: a door hands its freed heap back then
            paired = report_memory("door call on a socket pair", [n.door.pid for n in nodes], 128)
            ratio = statistics.median(t["Private_Dirty"] for t in served) / statistics.median(
                t["Private_Dirty"] for t in paired)
            figure("private dirty per door-server caller against a door call's", f"{ratio:.2f}", "x", 1.1)
        finally:
            for c in callers:
                c.close()
            for n in nodes:
                n.end()
            server.terminate()
            server.wait()


if __name__ == "__main__":
    main()
