"""CPU time the door uses while it waits at the main menu with nobody typing, first with
nobody watching, then with a sysop's viewer (`tilehunt --spy`) attached to the idle screen.

The door sleeps in poll() until a key or the next whole second, and a viewer of a screen that
does not change is sent nothing, so an idle minute should cost next to nothing either way.
BENCH_SMOKE=1 waits 3 s instead of 30 s each time."""

import os
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from benchlib import BINARY, SMOKE, Pane, figure, require_binary  # noqa: E402

IDLE_SECONDS = 3 if SMOKE else 30
TICKS = os.sysconf("SC_CLK_TCK")


def cpu_ticks(pid):
    """utime + stime of the process, in clock ticks."""
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])  # fields 14 and 15 of the whole line


def run_time_ns(pid):
    """Time on the CPU in nanoseconds, when the kernel keeps it."""
    try:
        with open(f"/proc/{pid}/schedstat") as f:
            return int(f.read().split()[0])
    except (OSError, ValueError, IndexError):
        return None


def idle_cost(pids):
    """CPU ticks, scheduler nanoseconds (None when not kept) and seconds while nothing happens."""
    ticks = [cpu_ticks(p) for p in pids]
    ns = [run_time_ns(p) for p in pids]
    start = time.monotonic()
    time.sleep(IDLE_SECONDS)  # the thing measured: nothing happens
    elapsed = time.monotonic() - start
    ticks = [cpu_ticks(p) - t for p, t in zip(pids, ticks)]
    ns = [run_time_ns(p) - n if n is not None else None for p, n in zip(pids, ns)]
    return ticks, ns, elapsed


def report(what, ticks, ns, elapsed, target=None):
    figure(f"idle CPU over {elapsed:.1f} s {what} (utime+stime)", f"{ticks / TICKS:.3f}", "s", target)
    if ns is not None:
        figure(f"idle CPU over {elapsed:.1f} s {what} (scheduler run time)", f"{ns / 1e9:.4f}", "s")


def main():
    require_binary()
    with tempfile.TemporaryDirectory() as work, Pane(f"{BINARY} LOCAL", 80, 25, keep=False, cwd=work) as pane:
        pid = pane.pid()
        pane.wait_for_text("Welcome to TileHunt")
        pane.send("Enter")
        pane.wait_for_text("Please Make Your Selection?")
        (ticks,), (ns,), elapsed = idle_cost([pid])
        report("at the menu", ticks, ns, elapsed, 0.05)

        # Same working directory, same environment: the viewer finds the door's socket.
        with Pane(f"{BINARY} --spy 1", 80, 25, keep=False, cwd=work) as viewer:
            viewer.wait_for_text("Please Make Your Selection?")
            (ticks, viewer_ticks), (ns, viewer_ns), elapsed = idle_cost([pid, viewer.pid()])
            viewer.send("C-]")
        report("at the menu with a viewer attached", ticks, ns, elapsed, 0.05)
        report("of the viewer itself", viewer_ticks, viewer_ns, elapsed)
        pane.send("F8")


if __name__ == "__main__":
    main()
