"""CPU time the door uses while it waits at the main menu with nobody typing.

The door sleeps in poll() until a key or the next whole second, so an idle minute should
cost next to nothing. BENCH_SMOKE=1 waits 3 s instead of 30 s."""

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


def main():
    require_binary()
    with tempfile.TemporaryDirectory() as work, Pane(f"{BINARY} LOCAL", 80, 25, keep=False, cwd=work) as pane:
        pid = pane.pid()
        pane.wait_for_text("Welcome to TileHunt")
        pane.send("Enter")
        pane.wait_for_text("Please Make Your Selection?")
        ticks, ns = cpu_ticks(pid), run_time_ns(pid)
        start = time.monotonic()
        time.sleep(IDLE_SECONDS)  # the thing measured: nothing happens
        elapsed = time.monotonic() - start
        ticks, ns = cpu_ticks(pid) - ticks, (run_time_ns(pid) - ns if ns is not None else None)
        pane.send("F8")
    figure(f"idle CPU over {elapsed:.1f} s at the menu (utime+stime)", f"{ticks / TICKS:.3f}", "s", 0.05)
    if ns is not None:
        figure(f"idle CPU over {elapsed:.1f} s at the menu (scheduler run time)", f"{ns / 1e9:.4f}", "s")


if __name__ == "__main__":
    main()
