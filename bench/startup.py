"""Start-up time: from launching the door until its title is drawn.

Two figures, best of several runs: on a pseudo-terminal (until the title's text has been
written to it), and in tmux (until capture-pane shows it; each look costs about a
capture-pane call, which is printed too). BENCH_SMOKE=1 runs three times instead of ten."""

import fcntl
import os
import select
import shlex
import statistics
import struct
import subprocess
import sys
import tempfile
import termios
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from benchlib import BINARY, SMOKE, Pane, figure, require_binary  # noqa: E402

RUNS = 3 if SMOKE else 10
TITLE = "Welcome to TileHunt"
F8 = b"\x1b[19~"


def on_pty(work):
    """Seconds from launch until the title's first words reach the terminal."""
    master, slave = os.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
    env = dict(os.environ, TERM="xterm", LANG="C.UTF-8")
    start = time.monotonic()
    door = subprocess.Popen([BINARY, "LOCAL"], stdin=slave, stdout=slave, stderr=slave, cwd=work, env=env,
                            start_new_session=True)
    os.close(slave)
    seen, elapsed = b"", None
    deadline = start + 10
    while elapsed is None and time.monotonic() < deadline:
        if select.select([master], [], [], 0.5)[0]:
            try:
                seen += os.read(master, 65536)
            except OSError:
                break
            if b"Welcome to" in seen:
                elapsed = time.monotonic() - start
    os.write(master, F8)
    try:
        door.wait(timeout=5)
    except subprocess.TimeoutExpired:
        door.kill()
        door.wait()
    # Drain so the door never blocks on a full terminal while it ends.
    while select.select([master], [], [], 0)[0]:
        try:
            if not os.read(master, 65536):
                break
        except OSError:
            break
    os.close(master)
    if elapsed is None:
        sys.exit("the title never reached the pseudo-terminal")
    return elapsed


def in_tmux(work, runs):
    """Seconds from the door's exec until capture-pane shows the title, per run."""
    stamp = os.path.join(work, "launched")
    shell = f"bash -c {shlex.quote(f'echo $EPOCHREALTIME > {stamp}; exec {shlex.quote(BINARY)} LOCAL')}"
    times = []
    with Pane("sleep 600", 80, 25, keep=False, cwd=work) as pane:
        look = time.monotonic()
        pane.rows()
        capture_cost = time.monotonic() - look
        for _ in range(runs):
            if os.path.exists(stamp):
                os.unlink(stamp)
            pane.respawn(shell)
            pane.wait_for(lambda r: TITLE in r[9], what="the title")
            shown = time.time()
            with open(stamp) as f:
                times.append(shown - float(f.read()))
        pane.send("F8")
    return times, capture_cost


def main():
    require_binary()
    with tempfile.TemporaryDirectory() as work:
        pty_times = [on_pty(work) for _ in range(RUNS)]
        tmux_times, capture_cost = in_tmux(work, RUNS)
    ms = 1000
    figure(f"start-up to the drawn title on a pty, best of {RUNS}", f"{min(pty_times) * ms:.1f}", "ms", 20)
    figure(f"start-up to the drawn title on a pty, median of {RUNS}", f"{statistics.median(pty_times) * ms:.1f}", "ms")
    figure(f"start-up to the title in tmux capture-pane, best of {RUNS}", f"{min(tmux_times) * ms:.1f}", "ms", 20)
    figure(f"start-up to the title in tmux capture-pane, median of {RUNS}",
           f"{statistics.median(tmux_times) * ms:.1f}", "ms")
    figure("one capture-pane look (the tmux figure's resolution)", f"{capture_cost * ms:.1f}", "ms")


if __name__ == "__main__":
    main()
