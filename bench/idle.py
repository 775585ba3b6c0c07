"""CPU time the door uses while it waits at the main menu with nobody typing, first with
nobody watching, then with a sysop's viewer (`tilehunt --spy`) attached to the idle screen.

The door sleeps in poll() until a key or its next deadline, and a viewer of a screen that
does not change is sent nothing, so an idle minute should cost next to nothing either way.
CPU is the scheduler's run time (/proc/<pid>/schedstat), wake-ups the times it was run.
BENCH_SMOKE=1 waits 3 s instead of 30 s each time."""

import os
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from benchlib import BINARY, SMOKE, Pane, figure, require_binary, scheduler  # noqa: E402

IDLE_SECONDS = 3 if SMOKE else 30


def idle_cost(pids):
    """Scheduler nanoseconds and runs (wake-ups) of each process, and the seconds, while
    nothing happens."""
    before = [scheduler(p) for p in pids]
    start = time.monotonic()
    time.sleep(IDLE_SECONDS)  # the thing measured: nothing happens
    elapsed = time.monotonic() - start
    after = [scheduler(p) for p in pids]
    return [a[0] - b[0] for a, b in zip(after, before)], [a[1] - b[1] for a, b in zip(after, before)], elapsed


def report(what, ns, runs, elapsed, target=None):
    figure(f"idle CPU over {elapsed:.1f} s {what} (scheduler run time)", f"{ns / 1e9:.4f}", "s", target)
    figure(f"wake-ups over {elapsed:.1f} s {what}", runs, "times")


def main():
    require_binary()
    with tempfile.TemporaryDirectory() as work, Pane(f"{BINARY} LOCAL", 80, 25, keep=False, cwd=work) as pane:
        pid = pane.pid()
        pane.wait_for_text("Welcome to TileHunt")
        pane.send("Enter")
        pane.wait_for_text("Please Make Your Selection?")
        (ns,), (runs,), elapsed = idle_cost([pid])
        report("at the menu", ns, runs, elapsed, 0.05)

        # Same working directory, same environment: the viewer finds the door's socket.
        with Pane(f"{BINARY} --spy 1", 80, 25, keep=False, cwd=work) as viewer:
            viewer.wait_for_text("Please Make Your Selection?")
            (ns, viewer_ns), (runs, viewer_runs), elapsed = idle_cost([pid, viewer.pid()])
            viewer.send("C-]")
        report("at the menu with a viewer attached", ns, runs, elapsed, 0.05)
        report("of the viewer itself", viewer_ns, viewer_runs, elapsed)
        pane.send("F8")


if __name__ == "__main__":
    main()
