"""Many nodes at once: 1000 calls on "/FD", each door's standard input and output one end of
its own socket pair, the bench answering every terminal probe and taking every call to the
main menu. Then what they all cost while their callers sit idle there: CPU over 30 s for all of
them and wake-ups per call (from the scheduler, /proc/<pid>/schedstat), taken before any call
has been idle 50 s, where the link refresh window begins. Then all but 200 end, and the memory
of those 200: private dirty pages per call (what each node owns alone) and the sum of their
Pss (the machine's memory for all of them, shared pages split among their users), beside the
same figures for 200 copies of the floor (a static program asleep in poll()). Last, how soon a
call ends once it is over: from SIGHUP, from SIGTERM and from the caller's end of the socket
closing, until the door has exited, with each node's DOOR.SYS checked to have been written
back. The BBS waits 5 s for a door to go.

All nodes share one configuration file whose drop-file path names %PCBNODE%, as a multi-node
BBS sets it up. Socket pairs, not ptys: a thousand ptys would pass the machine's limit
(/proc/sys/kernel/pty/max) on many systems. BENCH_SMOKE=1 runs 24 calls (12 kept) for 3 s."""

import os
import resource
import select
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from benchlib import BINARY, SMOKE, figure, floor_binary, require_binary, scheduler, settle, smaps, status_kib  # noqa: E402
from remote import percentile  # noqa: E402
from harness import OLD, door_sys, write_config, write_lines  # noqa: E402

CALLS = 24 if SMOKE else 1000
KEPT = 12 if SMOKE else 200
IDLE_SECONDS = 3 if SMOKE else 30
REFRESH_FROM = 50  # seconds idle at which the link refresh window opens
ENDINGS = ("SIGHUP", "SIGTERM", "the caller closing")
PER_ENDING = 2 if SMOKE else 20
DEADLINE = 30
START_DEADLINE = 120


# What a caller does from the title on, step by step: when the text arrives, the bytes go
# back (none: the call has arrived where it stays idle).
TO_THE_MENU = ((b"Big & Small Words", b"\r"), (b"Selection? ", None))


def answer(caller, data):
    """What a caller's terminal and the caller do with what the door sent: the terminal
    answers the probe, and the caller's script goes one step on when its text has come."""
    caller.seen = (caller.seen + data)[-4096:]
    if b"\x1b[6n" in data:
        caller.send(b"\x1b[12;40R")
    if caller.script and caller.script[0][0] in caller.seen:
        _, reply = caller.script.pop(0)
        caller.seen = b""
        if reply is None:
            caller.state, caller.idle_since = "idle", time.monotonic()
        else:
            caller.send(reply)


class Node:
    """One call on "/FD": the door's standard input and output are one end of a socket pair,
    or with pty the slave of a pseudo-terminal (not the door's controlling terminal, as a
    BBS's daemon runs its doors); the bench holds the other end and plays the caller."""

    def __init__(self, work, config, number, binary=BINARY, script=TO_THE_MENU, pty=False):
        self.number = number
        folder = os.path.join(work, f"node{number}")
        os.makedirs(folder)
        self.door_sys = write_lines(os.path.join(folder, "door.sys"), door_sys(node=number), old=True)
        if pty:
            self.ours, theirs = os.openpty()
        else:
            a, b = socket.socketpair()
            self.ours, theirs = a.detach(), b.detach()
        os.set_blocking(self.ours, False)
        env = dict(os.environ, TERM="dumb", PCBNODE=str(number))
        self.door = subprocess.Popen([binary, config, "/FD"], stdin=theirs, stdout=theirs, stderr=subprocess.DEVNULL,
                                     cwd=work, env=env, start_new_session=True)
        os.close(theirs)
        self.exit_watch = os.pidfd_open(self.door.pid)
        self.seen = b""
        self.script = list(script)
        self.state = "calling"
        self.idle_since = None

    def send(self, data):
        os.write(self.ours, data)

    def take(self):
        """Reads what the door sent and answers it as the caller would; False at end of file."""
        try:
            data = os.read(self.ours, 65536)
        except BlockingIOError:
            return True
        except OSError:
            return False
        if not data:
            return False
        answer(self, data)
        return True

    def close(self):
        if self.ours >= 0:
            os.close(self.ours)
        self.ours = -1

    def end(self):
        """Kills the door when it still runs; the bench's ends are closed."""
        if self.door.poll() is None:
            self.door.kill()
            self.door.wait()
        os.close(self.exit_watch)
        self.close()


def pump(nodes, seconds, until=None):
    """Serves every caller's end for that long, or until until() holds."""
    by_fd = {n.ours: n for n in nodes}
    watch = select.poll()  # select() stops at descriptor 1024
    for fd in by_fd:
        watch.register(fd, select.POLLIN)
    end = time.monotonic() + seconds
    while time.monotonic() < end and not (until and until()):
        for fd, _ in watch.poll(1000 * min(0.5, max(0, end - time.monotonic()))):
            if not by_fd[fd].take():
                watch.unregister(fd)
                del by_fd[fd]


class Floor:
    """The floor program on a socket pair of its own, as a node would be."""

    def __init__(self, binary):
        self.ours, theirs = socket.socketpair()
        self.process = subprocess.Popen([binary], stdin=theirs.fileno(), stdout=subprocess.DEVNULL, start_new_session=True)
        theirs.close()

    def close(self):
        self.ours.close()
        self.process.wait()


def idle_window(pids):
    """Scheduler nanoseconds and runs of each process from now until the caller asks again."""
    before = [scheduler(p) for p in pids]
    return lambda: [(a[0] - b[0], a[1] - b[1]) for a, b in zip((scheduler(p) for p in pids), before)]


def report_idle(what, costs, elapsed, cpu_target=None, wake_target=None):
    per_30 = 30 / elapsed
    figure(f"idle CPU of all {len(costs)} {what} per 30 s (scheduler run time)",
           f"{sum(ns for ns, _ in costs) / 1e9 * per_30:.3f}", "s", cpu_target)
    runs = [r * per_30 for _, r in costs]
    figure(f"wake-ups per 30 s of one of the {len(costs)} {what}, mean", f"{statistics.mean(runs):.2f}", "times", wake_target)
    figure(f"wake-ups per 30 s of one of the {len(costs)} {what}, most", f"{max(runs):.1f}", "times")


def report_memory(what, pids, dirty_target=None, pss_target=None):
    totals = [smaps(p) for p in pids]
    dirty = [t["Private_Dirty"] for t in totals]
    figure(f"private dirty memory per {what}, median of {len(pids)}", statistics.median(dirty), "KiB", dirty_target)
    figure(f"private dirty memory per {what}, most", max(dirty), "KiB")
    figure(f"sum of Pss of {len(pids)} {what}s (the machine's memory for all of them)",
           f"{sum(t['Pss'] for t in totals) / 1024:.1f}", "MiB", pss_target)
    return totals


def end_call(node, how):
    """Seconds from the end of the call until the door has exited."""
    start = time.monotonic()
    if how == "SIGHUP":
        node.door.send_signal(signal.SIGHUP)
    elif how == "SIGTERM":
        node.door.send_signal(signal.SIGTERM)
    else:
        node.close()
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
    settle(BINARY)
    limit = resource.getrlimit(resource.RLIMIT_NOFILE)
    if limit[0] < 3 * CALLS + 100:  # our end of each pair, its exit watch, the floors
        resource.setrlimit(resource.RLIMIT_NOFILE, (min(limit[1], 3 * CALLS + 100), limit[1]))
    floor = floor_binary()
    with tempfile.TemporaryDirectory() as work:
        config = write_config(os.path.join(work, "tilehunt.cfg"), f"{work}/NODE%PCBNODE%/DOOR.SYS", "Bench BBS")
        nodes, floors = [], []
        try:
            start = time.monotonic()
            for number in range(1, CALLS + 1):
                nodes.append(Node(work, config, number))
                if number % 25 == 0:
                    pump(nodes, 0.01)  # the first calls' probes are answered while the rest start
            pump(nodes, START_DEADLINE, lambda: all(n.state == "idle" for n in nodes))
            at_menu = time.monotonic() - start
            stuck = [n.number for n in nodes if n.state != "idle"]
            if stuck:
                sys.exit(f"nodes {stuck[:10]} never reached the menu")
            figure(f"{CALLS} calls started and taken to the menu", f"{at_menu:.2f}", "s")
            if floor:
                floors = [Floor(floor) for _ in range(KEPT)]

            # The window ends before the first call to reach the menu has been idle 50 s.
            first_idle = min(n.idle_since for n in nodes)
            seconds = min(IDLE_SECONDS, first_idle + REFRESH_FROM - 1 - time.monotonic())
            if seconds < IDLE_SECONDS / 2:
                sys.exit(f"the calls took {at_menu:.0f} s to reach the menu: no {IDLE_SECONDS} s before the link refresh")
            measure = idle_window([n.door.pid for n in nodes] + [f.process.pid for f in floors])
            start = time.monotonic()
            pump(nodes, seconds)
            elapsed = time.monotonic() - start
            costs = measure()
            figure(f"seconds idle at the menu of the longest idle call at the window's end (link refresh from {REFRESH_FROM})",
                   f"{time.monotonic() - first_idle:.1f}", "s")
            report_idle("calls at the menu", costs[:CALLS], elapsed, 0.3, 2)
            if floors:
                report_idle("floors asleep in poll()", costs[CALLS:], elapsed)

            # Each ending taken on its own node while the others stay idle at the menu; the
            # calls beyond those kept for the memory figures end first, all at once.
            ending, kept = nodes[KEPT:], nodes[:KEPT]
            for node in ending[3 * PER_ENDING:]:
                node.door.send_signal(signal.SIGTERM)
            for node in ending[3 * PER_ENDING:]:
                node.door.wait()
            report_memory("call", [n.door.pid for n in kept], 128, 27)
            figure("resident memory per call (VmRSS), median",
                   f"{statistics.median(status_kib(n.door.pid, 'VmRSS') for n in kept) / 1024:.2f}", "MiB", 4)
            figure("peak resident memory per call (VmHWM), largest",
                   f"{max(status_kib(n.door.pid, 'VmHWM') for n in kept) / 1024:.2f}", "MiB")
            if floors:
                report_memory("floor", [f.process.pid for f in floors])
            if len(ending) < 3 * PER_ENDING:
                ending = nodes

            # Each ending taken on its own node while the others stay idle at the menu.
            for k, how in enumerate(ENDINGS):
                times, unwritten, hung = [], 0, 0
                for node in ending[k * PER_ENDING:(k + 1) * PER_ENDING]:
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
            for f in floors:
                f.close()
            for n in nodes:
                n.end()


if __name__ == "__main__":
    main()
