"""Idle over a whole call, for the door as built here and as the Debian package builds it
(the shared libraries, the package's compiler flags). Calls on "/FD" sit at the main menu for
10 minutes: most on socket pairs, some on a pseudo-terminal, and some after a whole game (a
puzzle with a wrong guess, quit, then the top ten, which rewrites the score files). The
inactivity limit ends a call after 300 s without a key, so every caller types a letter and
takes it back with a backspace (one write) each time it has been idle 240 s: the link
refresh windows at 50-55 and 110-115 s idle come round again after every such key.

Every second the scheduler's counts of each door are read (/proc/<pid>/schedstat); from them
come the wake-ups per call and the CPU of all calls in every 30-s window without a key, of
which the worst is reported beside the first (and apart from them the worst window that holds
the callers' keys), and at the end the private dirty memory per call of each kind
and the sum of Pss of the calls on socket pairs. One build after the other, so that the Pss of
one is not split with the other's pages.

The package's build is TILEHUNT_PACKAGE_BIN, or else build-package/tilehunt beside the door's
build folder, made with the package's own configure step (debian/rules) when it is not there.
BENCH_SMOKE=1 runs 4 calls for 6 s, and the package's build only when it is already built."""

import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from benchlib import BINARY, SMOKE, SOURCE, figure, require_binary, scheduler, settle, smaps  # noqa: E402
from calls import TO_THE_MENU, Node, pump  # noqa: E402
from harness import write_config  # noqa: E402

SOCKET_CALLS = 2 if SMOKE else 200
PTY_CALLS = 1 if SMOKE else 20
GAME_CALLS = 1 if SMOKE else 20
IDLE_SECONDS = 6 if SMOKE else 600
WINDOW = 3 if SMOKE else 30  # seconds; figures are given per 30 s either way
KEEP_ALIVE = 240  # seconds idle after which a caller types a key
START_DEADLINE = 120

# A whole game from the title: a puzzle, one wrong guess and its pause, quit the puzzle; the
# top ten (the score files rewritten, the list shown) and its pause; back at the menu.
A_WHOLE_GAME = ((b"Big & Small Words", b"\r"), (b"Selection? ", b"1\r"), (b"Small Words are?", b"zzz\r"),
                (b"to Continue", b"\r"), (b"Small Words are?", b"q\r"), (b"Selection? ", b"3\r"),
                (b"to Continue", b"\r"), (b"Selection? ", None))


def package_binary():
    """The door as the package builds it, made first when it is missing (not in a smoke run)."""
    given = os.environ.get("TILEHUNT_PACKAGE_BIN")
    if given:
        return given
    folder = os.path.join(os.path.dirname(os.path.dirname(BINARY)), "build-package")
    binary = os.path.join(folder, "tilehunt")
    if not os.access(binary, os.X_OK) and not SMOKE:
        # debian/rules' own configure step, into a folder of its own; then its build.
        env = dict(os.environ, DH_OPTIONS=f"--builddirectory={folder}", DEB_BUILD_OPTIONS=f"parallel={os.cpu_count()}")
        for step in (["debian/rules", "override_dh_auto_configure"], ["dh_auto_build"]):
            subprocess.run(step, cwd=SOURCE, env=env, check=True, stdout=subprocess.DEVNULL)
    return binary if os.access(binary, os.X_OK) else None


def sample(nodes):
    return time.monotonic(), [scheduler(n.door.pid) for n in nodes]


def worst_windows(samples, count, keys, with_key):
    """Per 30 s, over every window of WINDOW seconds that holds a caller's key (with_key) or
    none: (wake-ups per call, mean, in the worst window; most of one call in any window; CPU of
    all in the first such window; in the worst). keys: the samples a key was sent before."""
    steps = []
    for i in range(len(samples)):
        j = next((k for k in range(i, len(samples)) if samples[k][0] - samples[i][0] >= WINDOW), None)
        if j is None:
            break
        if any(i < k <= j for k in keys) != with_key:
            continue
        per_30 = 30 / (samples[j][0] - samples[i][0])
        runs = [(b[1] - a[1]) * per_30 for a, b in zip(samples[i][1][:count], samples[j][1][:count])]
        ns = sum(b[0] - a[0] for a, b in zip(samples[i][1][:count], samples[j][1][:count])) * per_30
        steps.append((statistics.mean(runs), max(runs), ns))
    if not steps:
        return None
    return (max(s[0] for s in steps), max(s[1] for s in steps), steps[0][2] / 1e9, max(s[2] for s in steps) / 1e9)


def measure(build, binary):
    settle(binary)
    with tempfile.TemporaryDirectory() as work:
        config = write_config(os.path.join(work, "tilehunt.cfg"), f"{work}/NODE%PCBNODE%/DOOR.SYS", "Bench BBS")
        shutil.copy(os.path.join(SOURCE, "data", "worddata.dat"), work)  # the puzzles of a whole game
        kinds = (["socket pair"] * SOCKET_CALLS) + (["pty"] * PTY_CALLS) + (["after a game"] * GAME_CALLS)
        nodes = []
        try:
            for number, kind in enumerate(kinds, 1):
                script = A_WHOLE_GAME if kind == "after a game" else TO_THE_MENU
                nodes.append(Node(work, config, number, binary, script, pty=kind == "pty"))
                if number % 25 == 0:
                    pump(nodes, 0.01)
            pump(nodes, START_DEADLINE, lambda: all(n.state == "idle" for n in nodes))
            stuck = [n.number for n in nodes if n.state != "idle"]
            if stuck:
                sys.exit(f"{build}: nodes {stuck[:10]} never reached the menu")

            samples, keys = [sample(nodes)], []
            start = time.monotonic()
            while time.monotonic() - start < IDLE_SECONDS:
                pump(nodes, 1)
                for n in nodes:
                    if time.monotonic() - n.idle_since >= KEEP_ALIVE:
                        n.send(b"x\b")
                        n.idle_since = time.monotonic()
                        keys.append(len(samples))
                samples.append(sample(nodes))
            gone = [n.number for n in nodes if n.door.poll() is not None]
            if gone:
                sys.exit(f"{build}: calls {gone[:10]} ended while idle")

            what = f"{len(nodes)} idle calls of the {build} door over {IDLE_SECONDS} s"
            idle = worst_windows(samples, len(nodes), keys, False)
            if idle:
                mean, most, first_cpu, worst_cpu = idle
                figure(f"{what}: wake-ups per 30 s of one call, mean, in the worst window", f"{mean:.2f}", "times", 2)
                figure(f"{what}: wake-ups per 30 s of one call, most in any window", f"{most:.1f}", "times")
                figure(f"{what}: CPU of all per 30 s, first window (scheduler run time)", f"{first_cpu:.4f}", "s")
                figure(f"{what}: CPU of all per 30 s, worst window", f"{worst_cpu:.4f}", "s")
                figure(f"{what}: CPU of all, worst window / first",
                       f"{worst_cpu / first_cpu:.2f}" if first_cpu else "-", "x", 1.5)
            # The windows in which the callers typed their key: not idle, but the key's cost.
            typed = worst_windows(samples, len(nodes), keys, True)
            if typed:
                mean, most, _, worst_cpu = typed
                figure(f"{what}: the same in a window with each caller's key, wake-ups mean", f"{mean:.2f}", "times")
                figure(f"{what}: the same in a window with each caller's key, wake-ups most", f"{most:.1f}", "times")
                figure(f"{what}: the same in a window with each caller's key, CPU of all", f"{worst_cpu:.4f}", "s")
            for kind in dict.fromkeys(kinds):
                dirty = [smaps(n.door.pid)["Private_Dirty"] for n, k in zip(nodes, kinds) if k == kind]
                figure(f"private dirty per call of the {build} door at the end, {kind}, median of {len(dirty)}",
                       statistics.median(dirty), "KiB", 128)
                figure(f"private dirty per call of the {build} door at the end, {kind}, most", max(dirty), "KiB")
            with open(f"/proc/{nodes[0].door.pid}/maps") as f:
                mapped = sorted({os.path.basename(line.split()[5]) for line in f if ".so" in line.split()[-1]})
            figure(f"shared libraries an idle call of the {build} door maps", len(mapped), f"libraries ({' '.join(mapped)})")
            pss = sum(smaps(n.door.pid)["Pss"] for n, k in zip(nodes, kinds) if k == "socket pair")
            figure(f"sum of Pss of the {SOCKET_CALLS} calls on socket pairs of the {build} door at the end",
                   f"{pss / 1024:.1f}", "MiB", 27 if SOCKET_CALLS == 200 else None)
        finally:
            for n in nodes:
                n.end()


def main():
    require_binary()
    measure("built", BINARY)
    package = package_binary()
    if package:
        measure("package", package)
    else:
        print("the package's build is not there (a smoke run does not make it): only the built door measured")


if __name__ == "__main__":
    main()
