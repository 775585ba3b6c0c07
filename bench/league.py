"""The league across boards. Figures:
- a league round over loopback binkd polls (the README's recipe: a hub and two members, each
  with its own binkd daemon): from `league send` on both members until both members' league
  bulletins are updated (send, poll, hub merge, poll, receive), median of several rounds;
- the hub's run (`league hub`: check every file, merge, write its state, sign and queue the
  standing for every member) for 100 member boards of 1000 scores each, once on an empty
  standing and once more with a second file from every board on top of the first.
BENCH_SMOKE=1: two rounds, and 10 boards of 100 scores."""

import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from benchlib import BINARY, SMOKE, figure, require_binary  # noqa: E402
from league import BINKD, League, run  # noqa: E402

ROUNDS = 2 if SMOKE else 10
BOARDS, SCORES = (10, 100) if SMOKE else (100, 1000)


def journal(path, scores, start):
    with open(path, "ab") as f:
        f.write(b"".join(b"2027-01-03 %d Player %d\r\n" % (50 * (1 + (start + i) % 40), start + i)
                         for i in range(scores)))


def league_round():
    league = League()
    try:
        times = []
        for n in range(ROUNDS):
            for member in league.members.values():
                journal(member.path("League.JNL"), 5, 100 * n)
            before = {m.address: os.stat(m.path("League.BLT")).st_mtime_ns if os.path.exists(m.path("League.BLT"))
                      else 0 for m in league.members.values()}
            start = time.monotonic()
            for member in league.members.values():
                league.run_jobs(member, ("league send", "binkd -p"))
            league.run_jobs(league.hub, ("league hub",))
            for member in league.members.values():
                league.run_jobs(member, ("binkd -p", "league receive"))
            times.append(time.monotonic() - start)
            for member in league.members.values():
                if os.stat(member.path("League.BLT")).st_mtime_ns == before[member.address]:
                    sys.exit("a member's league bulletin was not updated")
        figure(f"league round over loopback binkd, send to both bulletins, median of {ROUNDS}",
               round(statistics.median(times) * 1000, 1), "ms")
    finally:
        league.close()


def hub_merge():
    work = tempfile.mkdtemp()
    try:
        hub = os.path.join(work, "hub")
        for d in ("out", "in"):
            os.makedirs(os.path.join(hub, d))
        hub_key = re.search(r"[0-9a-f]{64}", run([BINARY, "league", "keygen", "league.key"], hub).stdout).group(0)
        members = []
        for b in range(BOARDS):
            board = os.path.join(work, f"b{b}")
            os.makedirs(os.path.join(board, "out"))
            key = re.search(r"[0-9a-f]{64}", run([BINARY, "league", "keygen", "league.key"], board).stdout).group(0)
            address = f"2:250/{b + 1}"
            with open(os.path.join(board, "league.cfg"), "w") as f:
                f.write(f"league = Bench League\naddress = {address}\nboard = Board {b}\nhub = 2:250/0\n"
                        f"outbound = {board}/out\ninbound = {board}/in\nkey = league.key\nhub-key = {hub_key}\n")
            members.append((board, address, key))
        with open(os.path.join(hub, "league.cfg"), "w") as f:
            f.write(f"league = Bench League\naddress = 2:250/0\nboard = Hub\nhub = 2:250/0\noutbound = {hub}/out\n"
                    f"inbound = {hub}/in\nkey = league.key\nmonthly = yes\n")
            f.writelines(f"member = {address} {key} Board {b}\n" for b, (_, address, key) in enumerate(members))
        for label, start in (("on an empty standing", 0), ("with a second file from every board", SCORES)):
            for board, _, _ in members:
                journal(os.path.join(board, "League.JNL"), SCORES, start)
                run([BINARY, "league", "send"], board)
                for name in os.listdir(os.path.join(board, "league.out")):
                    shutil.move(os.path.join(board, "league.out", name), os.path.join(hub, "in", name))
            begin = time.monotonic()
            out = run([BINARY, "league", "hub"], hub).stdout
            took = time.monotonic() - begin
            if f"{BOARDS} files taken ({BOARDS * SCORES} scores), 0 refused" not in out:
                sys.exit("the hub did not take every file: " + out)
            figure(f"hub run for {BOARDS} boards of {SCORES} scores, {label}", round(took * 1000, 1), "ms")
    finally:
        shutil.rmtree(work)


def main():
    require_binary()
    if shutil.which(BINKD):
        league_round()
    else:
        print("binkd is not installed: no league round")
    hub_merge()


if __name__ == "__main__":
    main()
