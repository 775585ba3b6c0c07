"""Many nodes at once: 200 calls on "/FD", each door's standard input and output one end of its
own socket pair, the bench answering every terminal probe and taking every call to the main
menu. Then what they all cost while their callers sit idle there (CPU over 30 s for all of
them, resident memory per process), and how soon a call ends once it is over: from SIGHUP, from
SIGTERM and from the caller's end of the socket closing, until the door has exited, with each
node's DOOR.SYS checked to have been written back. The BBS waits 5 s for a door to go.

All nodes share one configuration file whose drop-file path names %PCBNODE%, as a multi-node
BBS sets it up. BENCH_SMOKE=1 runs 12 calls for 3 s."""

import os
import select
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from benchlib import BINARY, SMOKE, figure, require_binary  # noqa: E402
from idle import TICKS, cpu_ticks  # noqa: E402
from remote import percentile, status_kib  # noqa: E402
from harness import OLD, door_sys, write_lines  # noqa: E402

CALLS = 12 if SMOKE else 200
IDLE_SECONDS = 3 if SMOKE else 30
ENDINGS = ("SIGHUP", "SIGTERM", "the caller closing")
PER_ENDING = 2 if SMOKE else 20
DEADLINE = 30


class Node:
    def __init__(self, work, config, number):
        self.number = number
        folder = os.path.join(work, f"node{number}")
        os.makedirs(folder)
        self.door_sys = write_lines(os.path.join(folder, "door.sys"), door_sys(node=number), old=True)
        self.ours, theirs = socket.socketpair()
        self.ours.setblocking(False)
        env = dict(os.environ, TERM="dumb", PCBNODE=str(number))
        self.door = subprocess.Popen([BINARY, config, "/FD"], stdin=theirs.fileno(), stdout=theirs.fileno(), stderr=subprocess.DEVNULL,
                                     cwd=work, env=env, start_new_session=True)
        theirs.close()
        self.exit_watch = os.pidfd_open(self.door.pid)
        self.seen = b""
        self.state = "title"

    def take(self):
        """Reads what the door sent and answers it as the caller would; False at end of file."""
        try:
            data = self.ours.recv(65536)
        except BlockingIOError:
            return True
        except OSError:
            return False
        if not data:
            return False
        self.seen = (self.seen + data)[-4096:]
        if b"\x1b[6n" in data:
            self.ours.send(b"\x1b[12;40R")
        if self.state == "title" and b"Big & Small Words" in self.seen:
            self.ours.send(b"\r")
            self.state, self.seen = "menu", b""
        elif self.state == "menu" and b"Selection? " in self.seen:
            self.state = "idle"
        return True


def pump(nodes, seconds, until=None):
    """Serves every caller's end for that long, or until until() holds."""
    by_fd = {n.ours.fileno(): n for n in nodes}
    end = time.monotonic() + seconds
    while time.monotonic() < end and not (until and until()):
        ready, _, _ = select.select(list(by_fd), [], [], min(0.5, max(0, end - time.monotonic())))
        for fd in ready:
            if not by_fd[fd].take():
                del by_fd[fd]


def resident(pid):
    """Resident KiB, and the proportional share (shared pages split among their users)."""
    pss = None
    with open(f"/proc/{pid}/smaps_rollup") as f:
        for line in f:
            if line.startswith("Pss:"):
                pss = int(line.split()[1])
    return status_kib(pid, "VmRSS"), pss


def end_call(node, how):
    """Seconds from the end of the call until the door has exited."""
    start = time.monotonic()
    if how == "SIGHUP":
        node.door.send_signal(signal.SIGHUP)
    elif how == "SIGTERM":
        node.door.send_signal(signal.SIGTERM)
    else:
        node.ours.close()
    ready, _, _ = select.select([node.exit_watch], [], [], DEADLINE)
    elapsed = time.monotonic() - start
    if not ready:
        node.door.kill()
    node.door.wait()
    return elapsed if ready else None


def written_back(node):
    if os.stat(node.door_sys).st_mtime <= OLD:
        return False
    with open(node.door_sys, "rb") as f:
        return f.read().split(b"\r\n")[9] == b"JOHN SMITH"


def main():
    require_binary()
    with tempfile.TemporaryDirectory() as work:
        config = os.path.join(work, "tilehunt.cfg")
        with open(config, "wb") as f:
            f.write(f"{work}/NODE%PCBNODE%/DOOR.SYS\r\nBench BBS\r\nSam\r\nSysop\r\n".encode())
        nodes = []
        try:
            start = time.monotonic()
            for number in range(1, CALLS + 1):
                nodes.append(Node(work, config, number))
            pump(nodes, DEADLINE, lambda: all(n.state == "idle" for n in nodes))
            at_menu = time.monotonic() - start
            stuck = [n.number for n in nodes if n.state != "idle"]
            if stuck:
                sys.exit(f"nodes {stuck[:10]} never reached the menu")
            figure(f"{CALLS} calls started and taken to the menu", f"{at_menu:.2f}", "s")

            ticks = [cpu_ticks(n.door.pid) for n in nodes]
            start = time.monotonic()
            pump(nodes, IDLE_SECONDS)
            elapsed = time.monotonic() - start
            used = sum(cpu_ticks(n.door.pid) - t for n, t in zip(nodes, ticks))
            figure(f"idle CPU over {elapsed:.1f} s of all {CALLS} calls at the menu (utime+stime)",
                   f"{used / TICKS:.3f}", "s", 0.3)

            sizes = [resident(n.door.pid) for n in nodes]
            rss = [r for r, _ in sizes]
            pss = [p for _, p in sizes]
            figure("resident memory per call (VmRSS), median", f"{statistics.median(rss) / 1024:.2f}", "MiB", 4)
            figure("resident memory per call (VmRSS), largest", f"{max(rss) / 1024:.2f}", "MiB", 4)
            figure("proportional share per call (Pss, shared pages split), median",
                   f"{statistics.median(pss) / 1024:.2f}", "MiB")
            figure("peak resident memory per call (VmHWM), largest",
                   f"{max(status_kib(n.door.pid, 'VmHWM') for n in nodes) / 1024:.2f}", "MiB")

            # Each ending taken on its own node while the others stay idle at the menu.
            for k, how in enumerate(ENDINGS):
                times, unwritten, hung = [], 0, 0
                for node in nodes[k * PER_ENDING:(k + 1) * PER_ENDING]:
                    elapsed = end_call(node, how)
                    if elapsed is None:
                        hung += 1
                        continue
                    times.append(elapsed)
                    unwritten += not written_back(node)
                if times:
                    ms = [x * 1000 for x in times]
                    figure(f"{how} to exit, median of {len(ms)}", f"{statistics.median(ms):.1f}", "ms")
                    figure(f"{how} to exit, p99 of {len(ms)}", f"{percentile(ms, 99):.1f}", "ms", 1000)
                    figure(f"{how}: calls whose DOOR.SYS was not written back", unwritten, "of " + str(len(ms)))
                if hung:
                    figure(f"{how}: calls still running {DEADLINE} s later (killed)", hung, "calls")
        finally:
            for n in nodes:
                if n.door.poll() is None:
                    n.door.kill()
                    n.door.wait()
                os.close(n.exit_watch)
                n.ours.close()


if __name__ == "__main__":
    main()
