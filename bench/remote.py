"""A remote call on COM1 over a socat pty pair: how fast a caller's key comes back as its echo,
and what the door costs while the caller sits idle at the menu (the line is watched and
released and re-opened on the idle schedule). BENCH_SMOKE=1 makes both short."""

import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from benchlib import BINARY, SMOKE, figure, require_binary  # noqa: E402
from idle import TICKS, cpu_ticks  # noqa: E402
from test_remote_pty import DOOR_SYS, Caller  # noqa: E402

KEYS = 6 if SMOKE else 60
IDLE_SECONDS = 3 if SMOKE else 60


def main():
    require_binary()
    if not shutil.which("socat"):
        sys.exit("socat is not installed")
    with tempfile.TemporaryDirectory() as work:
        os.makedirs(os.path.join(work, "node1"))
        with open(os.path.join(work, "node1", "door.sys"), "wb") as f:
            f.write(b"".join(line.encode() + b"\r\n" for line in DOOR_SYS))
        config = os.path.join(work, "tilehunt.cfg")
        with open(config, "wb") as f:
            f.write(f"{work}/NODE1/DOOR.SYS\r\nBench BBS\r\nSam\r\nSysop\r\n".encode())
        com1, line = os.path.join(work, "com1"), os.path.join(work, "line")
        socat = subprocess.Popen(["socat", f"PTY,raw,echo=0,link={com1}", f"PTY,raw,echo=0,link={line}"],
                                 stderr=subprocess.DEVNULL)
        while not (os.path.exists(com1) and os.path.exists(line)):
            time.sleep(0.05)
        caller = Caller(line)
        door = subprocess.Popen([BINARY, config], stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL, cwd=work, env=dict(os.environ, GATEHOUSE_COM1=com1))
        try:
            if not caller.wait_for("The Game of Big & Small Words"):
                sys.exit("no title on the line")
            caller.types(b"\r")
            if not caller.wait_for("Please Make Your Selection?"):
                sys.exit("no menu on the line")

            latencies = []
            for i in range(KEYS):
                key = b"x"
                before = len(caller.received)
                start = time.monotonic()
                caller.types(key)
                while key not in caller.received[before:]:
                    caller.pump(1.0)
                    if time.monotonic() - start > 5:
                        sys.exit("no echo")
                latencies.append(time.monotonic() - start)
                time.sleep(0.02)
            ticks = cpu_ticks(door.pid)
            start = time.monotonic()
            while time.monotonic() - start < IDLE_SECONDS:
                caller.pump(0.5)  # keep reading the line, as a terminal would
            elapsed = time.monotonic() - start
            ticks = cpu_ticks(door.pid) - ticks
        finally:
            door.send_signal(signal.SIGKILL)
            door.wait()
            socat.terminate()
            socat.wait()
            caller.close()
    ms = [x * 1000 for x in latencies]
    figure(f"echo latency on COM1, median of {len(ms)}", f"{statistics.median(ms):.2f}", "ms")
    figure(f"echo latency on COM1, worst of {len(ms)}", f"{max(ms):.2f}", "ms")
    figure(f"idle CPU over {elapsed:.1f} s on COM1 at the menu (utime+stime)", f"{ticks / TICKS:.3f}", "s")


if __name__ == "__main__":
    main()
