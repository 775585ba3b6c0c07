"""What the benchmarks share: the end-to-end tests' harness (where the door is, drop files,
callers, the tmux pane), and how figures are printed."""

import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(SOURCE, "tests", "e2e"))

from harness import BINARY, Pane  # noqa: E402,F401

SMOKE = os.environ.get("BENCH_SMOKE", "") not in ("", "0")


def figure(name, value, unit, target=None):
    """One line per figure; run.sh looks for them."""
    goal = f"  (target {target} {unit})" if target is not None else ""
    print(f"figure: {name} = {value} {unit}{goal}", flush=True)


def require_binary():
    if not os.access(BINARY, os.X_OK):
        sys.exit(f"no door at {BINARY}: build it first or set TILEHUNT_BIN")


def scheduler(pid):
    """(nanoseconds on the CPU, times it was put on the CPU) as the scheduler counts them: the
    run time is exact, unlike utime+stime, which samples at clock ticks and reads 0 for a
    process that wakes briefly between them; each wake-up is at least one run."""
    with open(f"/proc/{pid}/schedstat") as f:
        ns, _, runs = f.read().split()[:3]
    return int(ns), int(runs)


def smaps(pid):
    """The process's memory totals in KiB (Rss, Pss, Private_Dirty ...) from smaps_rollup."""
    totals = {}
    with open(f"/proc/{pid}/smaps_rollup") as f:
        for line in f:
            parts = line.split()
            if len(parts) == 3 and parts[2] == "kB":
                totals[parts[0].rstrip(":")] = int(parts[1])
    return totals


def status_kib(pid, field):
    """A figure from /proc/<pid>/status, in KiB (VmHWM is the peak resident set)."""
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    raise LookupError(field)


def settle(binary):
    """Writes a binary built a moment ago out to the disk: until then its pages in the page
    cache are dirty, and a process that maps them alone counts them as its own private dirty
    memory."""
    fd = os.open(binary, os.O_RDONLY)
    try:
        os.fsync(fd)
    finally:
        os.close(fd)


def floor_binary():
    """The idle floor built beside the door: a static program that only sleeps in poll()."""
    path = os.path.join(os.path.dirname(BINARY), "pollfloor")
    return path if os.access(path, os.X_OK) else None
