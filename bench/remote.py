"""A remote call on COM1 over a pty pair, the bench playing the caller's terminal on the master
end: how soon after exec the door's terminal probe reaches the caller and, for a terminal that
answers at once, the title (with GATEHOUSE_CHARSET=cp437 and auto), how fast a caller's key
comes back as its echo (p50/p99 over 1000 keys), what the door costs while the caller sits idle
at the menu (the line is watched and released and re-opened on the idle schedule), and the
door's peak resident memory over the whole call. The same keys are timed through `cat` on a pty
(what the kernel's pty costs by itself) and through the door over a socat pty pair (the serial
line the end-to-end tests use, to show what the relay adds).
BENCH_SMOKE=1 makes everything short."""

import os
import select
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time
import tty

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from benchlib import BINARY, SMOKE, figure, require_binary, scheduler, status_kib  # noqa: E402
from harness import Caller, SerialLine, bbs_node  # noqa: E402

KEYS = 50 if SMOKE else 1000
IDLE_SECONDS = 3 if SMOKE else 60
STARTS = 3 if SMOKE else 20
PROBE = b"\x1b[6n"


def percentile(values, p):
    """Nearest-rank percentile."""
    ordered = sorted(values)
    return ordered[max(0, -(-len(ordered) * p // 100) - 1)]


class PtyLine:
    """COM1 as the slave of a pty pair; the caller's terminal holds the master."""

    def __init__(self):
        self.master, self.slave = os.openpty()
        self.com1 = os.ttyname(self.slave)  # kept open: the line survives the door's re-opening

    def caller(self):
        return Caller(fd=self.master)

    def close(self):
        os.close(self.slave)


def start_door(config, work, com1, caller, charset="cp437"):
    """The door on COM1, answered at once; seconds from just before exec until the caller reads
    the probe, and the moment just before exec."""
    start = time.monotonic()
    door = subprocess.Popen([BINARY, config], stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL, cwd=work,
                            env=dict(os.environ, GATEHOUSE_COM1=com1, GATEHOUSE_CHARSET=charset),
                            start_new_session=True)
    seen = b""
    while PROBE not in seen:
        if time.monotonic() - start > 10:
            door.kill()
            door.wait()
            sys.exit("no probe on the line")
        if select.select([caller.fd], [], [], 1.0)[0]:
            seen += os.read(caller.fd, 65536)
    elapsed = time.monotonic() - start
    os.write(caller.fd, b"\x1b[12;40R")
    caller.received += seen
    caller.stream.feed(seen)
    return door, elapsed, start


def stop(door, caller):
    door.send_signal(signal.SIGKILL)
    door.wait()
    while select.select([caller.fd], [], [], 0.05)[0]:  # what it wrote last is no later run's
        try:
            if not os.read(caller.fd, 65536):
                break
        except OSError:
            break


DOOR_ECHO = {b"x": b"x\x1b[0m", b"\x08": b"\x08 \x08"}


def echo_latencies(caller, keys, echoes=DOOR_ECHO):
    """Seconds from writing a key at the menu until its whole echo is read, for each key: a
    letter, then a backspace that takes it out again, so the answer never fills up."""
    latencies = []
    fd = caller.fd
    for i in range(keys):
        key = b"x" if i % 2 == 0 else b"\x08"
        echo = echoes[key]
        seen = b""
        start = time.monotonic()
        os.write(fd, key)
        while echo not in seen:
            if time.monotonic() - start > 5:
                sys.exit("no echo")
            if select.select([fd], [], [], 1.0)[0]:
                seen += os.read(fd, 65536)
        latencies.append(time.monotonic() - start)
        time.sleep(0.001)  # a caller types; the door gets back into its wait
    return latencies


def to_menu(caller):
    if not caller.wait_for("The Game of Big & Small Words"):
        sys.exit("no title on the line")
    caller.types(b"\r")
    if not caller.wait_for("Please Make Your Selection?"):
        sys.exit("no menu on the line")


def report_latency(where, latencies, target=1):
    ms = [x * 1000 for x in latencies]
    figure(f"echo latency {where}, p50 of {len(ms)}", f"{percentile(ms, 50):.3f}", "ms")
    figure(f"echo latency {where}, p99 of {len(ms)}", f"{percentile(ms, 99):.3f}", "ms", target)
    figure(f"echo latency {where}, worst of {len(ms)}", f"{max(ms):.3f}", "ms")


def main():
    require_binary()
    with tempfile.TemporaryDirectory() as work:
        _, config = bbs_node(work, "Bench BBS")
        line = PtyLine()
        try:
            starts, titles = [], {"cp437": [], "auto": []}
            for charset, times in titles.items():
                for _ in range(STARTS):
                    caller = line.caller()
                    door, elapsed, exec_at = start_door(config, work, line.com1, caller, charset)
                    if not caller.wait_for("The Game of Big & Small Words"):
                        sys.exit("no title on the line")
                    times.append(time.monotonic() - exec_at)
                    stop(door, caller)
                    if charset == "cp437":
                        starts.append(elapsed)
            caller = line.caller()
            door, _, _ = start_door(config, work, line.com1, caller)
            try:
                to_menu(caller)
                on_cpu = scheduler(door.pid)[0]
                latencies = echo_latencies(caller, KEYS)
                on_cpu = (scheduler(door.pid)[0] - on_cpu) / KEYS
                before = scheduler(door.pid)
                start = time.monotonic()
                while time.monotonic() - start < IDLE_SECONDS:
                    caller.pump(0.5)  # keep reading the line, as a terminal would
                elapsed = time.monotonic() - start
                idle_ns, idle_runs = (a - b for a, b in zip(scheduler(door.pid), before))
                peak = status_kib(door.pid, "VmHWM")
            finally:
                stop(door, caller)
        finally:
            os.close(line.master)
            line.close()
        ms = [x * 1000 for x in starts]
        figure(f"exec to the probe's first byte on COM1 (pty), best of {len(ms)}", f"{min(ms):.2f}", "ms")
        figure(f"exec to the probe's first byte on COM1 (pty), median of {len(ms)}",
               f"{statistics.median(ms):.2f}", "ms", 10)
        for charset, times in titles.items():
            ms = [x * 1000 for x in times]
            what = f"exec to the title, terminal answering at once, GATEHOUSE_CHARSET={charset}"
            figure(f"{what}, median of {len(ms)}", f"{statistics.median(ms):.2f}", "ms", 100)
            figure(f"{what}, worst of {len(ms)}", f"{max(ms):.2f}", "ms")
        report_latency("on COM1 (pty)", latencies)
        figure("the door's CPU time per key and echo (scheduler run time)", f"{on_cpu / 1000:.1f}", "us")
        figure(f"idle CPU over {elapsed:.1f} s on COM1 (pty) at the menu (scheduler run time)",
               f"{idle_ns / 1e9:.4f}", "s", 0.05)
        figure(f"wake-ups over {elapsed:.1f} s on COM1 (pty) at the menu (the line refreshed at 50-55 s idle)",
               idle_runs, "times")
        figure("peak resident memory of the call (VmHWM)", f"{peak / 1024:.2f}", "MiB", 4)

        # The line's own floor: the same keys through a program that only copies them back.
        line = PtyLine()
        tty.setraw(line.slave)
        cat = subprocess.Popen(["cat"], stdin=line.slave, stdout=line.slave, start_new_session=True)
        try:
            floor = echo_latencies(line.caller(), KEYS, {b"x": b"x", b"\x08": b"\x08"})
        finally:
            cat.kill()
            cat.wait()
            os.close(line.master)
            line.close()
        report_latency("of cat on the same kind of pty (the line's floor)", floor, None)

        if shutil.which("socat"):
            line = SerialLine(work)
            caller = line.caller()
            try:
                door, _, _ = start_door(config, work, line.com1, caller)
                try:
                    to_menu(caller)
                    report_latency("on COM1 through socat", echo_latencies(caller, KEYS))
                finally:
                    stop(door, caller)
            finally:
                caller.close()
                line.close()


if __name__ == "__main__":
    main()
