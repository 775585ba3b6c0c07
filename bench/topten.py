"""Many nodes leaving at once: each run plays a headless local visit that quits at once, so
its farewell rewrites the score file and both bulletins under the nodes' shared lock.

Figures: one run alone (median of several), then N runs started together from one directory
(median and worst run, and the wall time until the last one ends), and whether the files came
out whole. BENCH_SMOKE=1 uses 5 runs instead of 50."""

import os
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from benchlib import BINARY, SMOKE, figure, require_binary  # noqa: E402

NODES = 5 if SMOKE else 50
SCRIPT = b"\rQ\rn"  # the title, Q at the menu, no top-ten list


def launch(work):
    door = subprocess.Popen([BINARY, "LOCAL"], stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL, cwd=work)
    door.stdin.write(SCRIPT)
    door.stdin.close()
    return door, time.monotonic()


def finish(door, started):
    if door.wait(timeout=60) != 0:
        sys.exit("a run ended with a non-zero status")
    return time.monotonic() - started


def whole(work):
    lines = {"Tilhunt.BUL": 11, "Tilhunt.BLT": 14, "TilhuntG.BLT": 14}
    for name, count in lines.items():
        with open(os.path.join(work, name), "rb") as f:
            data = f.read()
        if not data.endswith(b"\r\n") or data.count(b"\n") != count:
            return False
    return True


def main():
    require_binary()
    with tempfile.TemporaryDirectory() as work:
        alone = [finish(*launch(work)) for _ in range(5)]
        figure("one farewell run alone, median of 5", round(statistics.median(alone) * 1000, 1), "ms")

        start = time.monotonic()
        runs = [launch(work) for _ in range(NODES)]
        times = [finish(door, started) for door, started in runs]
        total = time.monotonic() - start
        figure(f"{NODES} runs at once, median run", round(statistics.median(times) * 1000, 1), "ms")
        figure(f"{NODES} runs at once, worst run", round(max(times) * 1000, 1), "ms")
        figure(f"{NODES} runs at once, until the last ended", round(total * 1000, 1), "ms")
        figure("files whole afterwards", 1 if whole(work) else 0, "(1 = yes)")


if __name__ == "__main__":
    main()
