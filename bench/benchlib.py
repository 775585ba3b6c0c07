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
