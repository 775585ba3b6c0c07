"""The web node's own memory per web caller: scripts/web-node serving on a loopback port, one
caller alone (its cost over the idle bridge), then a burst of 50 WebSocket callers at once (each answering the heartbeat as a browser does), all
taken to the door's title (answering its cursor question as the page's terminal does); the bridge's private dirty memory and resident set before, with
all 50 on, and 10 s after they have all left, per caller, beside the door's own private dirty
memory (the mean over the 50 doors). The bridge's memory is its anonymous pages (heap and
stack: what it owns and no other process maps), from smaps_rollup: the dirty pages it shares
with nobody move between its Private_Dirty and Shared_Dirty while the doors run. Also the bridge's peak resident set (VmHWM).
BENCH_SMOKE=1 runs 5 callers and waits 2 s after."""

import os
import select
import socket
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from benchlib import BINARY, SMOKE, SOURCE, figure, require_binary, smaps, status_kib  # noqa: E402
from harness import free_port, listening  # noqa: E402

CALLERS = 5 if SMOKE else 50
AFTER = 2 if SMOKE else 10
DEADLINE = 60
PONG = bytes([0x8A, 0x80, 1, 2, 3, 4])  # an empty pong, masked as a browser's frames are


def keys(text):
    """A text frame from a browser (masked)."""
    mask = b"\x01\x02\x03\x04"
    data = text.encode()
    return bytes([0x81, 0x80 | len(data)]) + mask + bytes(b ^ mask[i % 4] for i, b in enumerate(data))


# The terminal's answer to the door's question where the cursor is, as the page's terminal gives it.
CURSOR = keys("\x1b[1;1R")


def connect(port):
    s = socket.create_connection(("127.0.0.1", port))
    s.sendall((f"GET /?name=Bench HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\nOrigin: http://127.0.0.1:{port}\r\n"
               "Upgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Version: 13\r\n"
               "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n").encode())
    s.setblocking(False)
    return s


def children(pid):
    """The doors: the bridge's children (each web-node --call has become its door)."""
    with open(f"/proc/{pid}/task/{pid}/children") as f:
        return [int(p) for p in f.read().split()]


def call_until_title(port, count):
    """count WebSocket callers at once, each until the door's title has come."""
    callers = [connect(port) for _ in range(count)]
    seen = {s: b"" for s in callers}
    deadline = time.monotonic() + DEADLINE
    while any(b"Welcome" not in seen[s] for s in callers):
        if time.monotonic() > deadline:
            sys.exit(f"only {sum(b'Welcome' in v for v in seen.values())} of {count} callers got the title")
        ready, _, _ = select.select(callers, [], [], 1)
        for s in ready:
            data = s.recv(65536)
            if not data:
                sys.exit(f"a caller's call ended before the title: {seen[s][-300:]!r}")
            seen[s] += data
            s.sendall(PONG + CURSOR * data.count(b"\x1b[6n"))
    return callers


def hang_up_all(bridge, callers):
    for s in callers:
        s.close()
    deadline = time.monotonic() + DEADLINE
    while children(bridge):
        if time.monotonic() > deadline:
            sys.exit("the doors did not end after their callers left")
        time.sleep(0.05)


def main():
    require_binary()
    work = tempfile.mkdtemp(prefix="tilehunt-web-bench.")
    port = free_port()
    service = subprocess.Popen([os.path.join(SOURCE, "scripts", "web-node"), os.path.join(work, "door"), "--port",
                                str(port), "--door", BINARY], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                               env=dict(os.environ, TILEHUNT_NODES=str(CALLERS + 4),
                                        TILEHUNT_WEB_CALLS_PER_ADDRESS=str(CALLERS + 4)))
    try:
        deadline = time.monotonic() + DEADLINE
        while not listening(port):
            if service.poll() is not None or time.monotonic() > deadline:
                sys.exit("web-node did not start")
            time.sleep(0.05)
        bridge = service.pid
        time.sleep(0.5)
        idle = smaps(bridge)

        # One caller alone first, then the burst.
        alone = call_until_title(port, 1)
        one = smaps(bridge)
        hang_up_all(bridge, alone)
        time.sleep(AFTER)
        before = smaps(bridge)

        callers = call_until_title(port, CALLERS)
        during = smaps(bridge)
        doors = [smaps(pid)["Private_Dirty"] for pid in children(bridge)]
        door = sum(doors) / len(doors)

        hang_up_all(bridge, callers)
        time.sleep(AFTER)
        after = smaps(bridge)
        peak = status_kib(bridge, "VmHWM")

        def per_caller(state, field):
            return (state[field] - before[field]) / CALLERS

        figure(f"door's own memory (private dirty, mean of {len(doors)})", f"{door:.0f}", "KiB")
        figure("bridge memory for one caller alone", one["Anonymous"] - idle["Anonymous"], "KiB", target=f"{2 * door:.0f}")
        figure(f"bridge memory per caller, {CALLERS} on", f"{per_caller(during, 'Anonymous'):.1f}", "KiB",
               target=f"{2 * door:.0f}")
        figure(f"bridge resident set per caller, {CALLERS} on", f"{per_caller(during, 'Rss'):.1f}", "KiB")
        figure(f"bridge memory per caller, {AFTER} s after they left", f"{per_caller(after, 'Anonymous'):.1f}", "KiB")
        figure("bridge resident set: idle, with the callers, after", f"{before['Rss']} / {during['Rss']} / {after['Rss']}",
               "KiB")
        figure("bridge peak resident set (VmHWM)", peak, "KiB")
    finally:
        service.terminate()
        service.wait(timeout=30)
        subprocess.run(["rm", "-rf", work])


if __name__ == "__main__":
    main()
