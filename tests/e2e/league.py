"""What the league's end-to-end test and its benchmark share: the README's league recipe made
into three boards on loopback (a hub and two members, each with its own binkd daemon, FTN
address, session passwords, outbound and inbound), a game played on a member's door over a
socket pair, and binkd's polls."""

import os
import re
import shutil
import socket
import subprocess
import tempfile
import time

from harness import BINARY, DEADLINE, SOURCE, Caller, bbs_node, door_sys, free_port, listening, puzzle_record

README = os.path.join(SOURCE, "README.md")
BINKD = shutil.which("binkd") or "/usr/sbin/binkd"
HUB, DARK, SUNNY = "2:250/0", "2:250/1", "2:250/2"
SMALL = ["BRAVE", "TRAIN", "RAIN", "BAIT", "TIE", "ONE", "VAT", "BRA", "NAB", "TAN"]
PUZZLE = puzzle_record("Abbreviation", SMALL)
# The loopback names of the README's hosts, and each member's password and board name.
MEMBERS = {DARK: ("dark.example.org", "dark-realm-password", "Dark Realm"),
           SUNNY: ("sunny.example.org", "sunny-side-password", "Sunny Side")}


def block(name):
    """The text of the fenced block after '<!-- league: NAME -->' in the README."""
    with open(README, encoding="utf-8") as f:
        found = re.search(r"<!-- league: " + re.escape(name) + r" -->\n```[a-z]*\n(.*?)```", f.read(), re.S)
    if not found:
        raise AssertionError(f"the README has no league block {name}")
    return found.group(1)


def run(args, cwd, env=None, check=True):
    done = subprocess.run(args, cwd=cwd, env=env, capture_output=True, text=True, timeout=DEADLINE)
    if check and done.returncode != 0:
        raise AssertionError(f"{args}: exit {done.returncode}\n{done.stdout}{done.stderr}")
    return done


class Board:
    """One board of the recipe below root: the README's /var and /home/bbs moved there."""

    def __init__(self, root, address, port):
        self.root, self.address, self.port = root, address, port
        self.door = os.path.join(root, "home/bbs/doors/tilehunt")
        for d in ("var/spool/ftn/outb", "var/spool/ftn/inb", "var/spool/ftn/tmp", "var/log/binkd",
                  "var/run/binkd"):
            os.makedirs(os.path.join(root, d), exist_ok=True)
        os.makedirs(self.door)
        self.env = dict(os.environ, GATEHOUSE_HOME=self.door, TERM="dumb")
        keygen = block("keys").strip()
        assert keygen == "cd /home/bbs/doors/tilehunt && sudo -u bbs tilehunt league keygen league.key", keygen
        out = run([BINARY, "league", "keygen", "league.key"], self.door).stdout
        self.public_key = re.fullmatch(r"public key: ([0-9a-f]{64})\n", out).group(1)
        self.binkd_cfg = os.path.join(root, "binkd.cfg")
        self.daemon = None

    def mapped(self, text):
        return text.replace("/var/", self.root + "/var/").replace("/home/bbs/", self.root + "/home/bbs/")

    def path(self, relative):
        return os.path.join(self.door, relative)

    def write(self, name, text):
        with open(name, "w") as f:
            f.write(text)

    def start_binkd(self):
        self.daemon = subprocess.Popen([BINKD, "-s", self.binkd_cfg], stdout=subprocess.DEVNULL,
                                       stderr=subprocess.DEVNULL)
        end = time.monotonic() + DEADLINE
        while not listening(self.port):
            assert self.daemon.poll() is None and time.monotonic() < end, "binkd did not start"
            time.sleep(0.05)

    def stop_binkd(self):
        if self.daemon and self.daemon.poll() is None:
            self.daemon.terminate()
            try:
                self.daemon.wait(timeout=DEADLINE)
            except subprocess.TimeoutExpired:
                self.daemon.kill()
                self.daemon.wait()

    def league(self, job, check=True):
        return run([BINARY, "league", job], self.door, self.env, check)

    def log(self):
        with open(self.path("LEAGUE.LOG"), encoding="latin-1") as f:
            return f.read()

    def read(self, name):
        with open(self.path(name), "rb") as f:
            return f.read()


class League:
    """The hub and the two members, their binkd daemons running."""

    def __init__(self):
        self.work = tempfile.mkdtemp()
        ports = {a: free_port() for a in (HUB, DARK, SUNNY)}
        self.hub = Board(os.path.join(self.work, "hub"), HUB, ports[HUB])
        self.members = {a: Board(os.path.join(self.work, MEMBERS[a][2].split()[0].lower()), a, ports[a])
                        for a in (DARK, SUNNY)}
        hub_binkd = block("hub binkd.cfg").replace("iport 24554", f"iport {ports[HUB]}")
        for address, (host, password, name) in MEMBERS.items():
            hub_binkd = hub_binkd.replace(f"{host}:24554", f"127.0.0.1:{ports[address]}")
        self.hub.write(self.hub.binkd_cfg, self.hub.mapped(hub_binkd))
        hub_cfg = block("hub league.cfg")
        for address, member in self.members.items():
            hub_cfg = hub_cfg.replace(MEMBERS[address][2].upper().replace(" ", "-") + "-PUBLIC-KEY", member.public_key)
        self.hub.write(self.hub.path("league.cfg"), self.hub.mapped(hub_cfg))
        for address, member in self.members.items():
            name, password = MEMBERS[address][2], MEMBERS[address][1]
            binkd = block("member binkd.cfg").replace("iport 24554", f"iport {member.port}")
            binkd = binkd.replace("hub.example.org:24554", f"127.0.0.1:{ports[HUB]}")
            binkd = self.as_member(binkd, address).replace("dark-realm-password", password)
            member.write(member.binkd_cfg, member.mapped(binkd))
            cfg = self.as_member(block("member league.cfg"), address).replace("HUB-PUBLIC-KEY", self.hub.public_key)
            if address == SUNNY:  # this one queues its scores at the end of each call
                cfg = cfg.replace("# send-after-call = yes", "send-after-call = yes\n#")
            member.write(member.path("league.cfg"), member.mapped(cfg))
            with open(member.path("worddata.dat"), "wb") as f:
                f.write(PUZZLE)
        for board in self.boards():
            board.start_binkd()

    @staticmethod
    def as_member(text, address):
        """The README's member (Dark Realm) as the given member."""
        return text.replace("2:250/1", address).replace("Dark Realm", MEMBERS[address][2])

    def boards(self):
        return [self.hub, *self.members.values()]

    def unit_jobs(self, board):
        """The ExecStart lines of the board's unit in the README (member or hub), each as an
        argument list for this board: the installed programs and binkd's configuration are
        the board's own, and the unit's environment is kept."""
        unit = block(("hub" if board is self.hub else "member") + " tilehunt-league.service")
        home = re.search(r"^Environment=GATEHOUSE_HOME=(.*)$", unit, re.M).group(1)
        assert board.mapped(home) == board.door, home
        jobs = []
        for line in re.findall(r"^ExecStart=(.*)$", unit, re.M):
            words = line.replace("/etc/binkd/binkd.cfg", board.binkd_cfg).split()
            words[0] = {"/usr/local/bin/tilehunt": BINARY, "/usr/sbin/binkd": BINKD}[words[0]]
            jobs.append(words)
        return jobs

    def run_jobs(self, board, which):
        """Runs the board's unit's jobs whose program and first word are in which (such as
        "league send" or "binkd -p"). binkd's status says nothing of how the session went, so
        the caller looks at the files."""
        for job in self.unit_jobs(board):
            name = "binkd" if job[0] == BINKD else "tilehunt"
            if f"{name} {job[1]}" in which or (name == "tilehunt" and f"league {job[2]}" in which):
                run(job, board.door, board.env)

    def poll(self, member):
        self.run_jobs(member, ("binkd -p",))

    def close(self):
        for board in self.boards():
            board.stop_binkd()
        shutil.rmtree(self.work)


def play(door_dir, name, answers, env, see_top_ten=False, clock=()):
    """A call on the door over a socket pair: the caller named name plays the puzzle, gets
    each of answers right, makes two mistakes and leaves. Returns what the caller saw of the
    lists when see_top_ten (the top ten's screen and the league's), else []. clock: a
    faketime command line to run the door under."""
    drop, config = bbs_node(door_dir, "League BBS", door_sys(changes={10: name.upper()}))
    ours, theirs = socket.socketpair()
    caller = Caller(fd=os.dup(ours.fileno()))
    ours.close()
    screens = []
    door = subprocess.Popen([*clock, BINARY, config, "/FD"], stdin=theirs.fileno(), stdout=theirs.fileno(),
                            stderr=subprocess.PIPE, cwd=door_dir, env=env, start_new_session=True)
    theirs.close()
    try:
        def step(text, keys):
            assert caller.wait_for(text), f"{text!r} not shown:\n" + "\n".join(caller.screen.display)
            if keys:
                caller.types(keys)

        step("The Game of Big & Small Words", b"\r")
        step("Main Menu", b"1\r")
        for word in answers:
            step("Small Words are?", word.encode() + b"\r")
            step("You won 50 points", b"\r")
            assert caller.wait_until(lambda: not caller.shows("You won 50 points"))
        for _ in range(2):
            step("Small Words are?", b"zzz\r")
            step("Sorry this is Incorrect!", b"\r")
            assert caller.wait_until(lambda: not caller.shows("Sorry this is Incorrect!"))
        step("Would you like to see the 10 words", b"n\r")
        step("Would you like to see the Top Ten List?", b"y" if see_top_ten else b"n")
        if see_top_ten:
            for title in ("Tilehunt Top Ten Scores", "Word League Top Ten"):
                step(title, b"")
                screens.append(list(caller.screen.display))
                caller.types(b"\r")
                assert caller.wait_until(lambda: not caller.shows(title))
        step("Thanks for playing", b"")
        door.wait(timeout=DEADLINE)
        assert door.returncode == 0, door.stderr.read()
    finally:
        if door.poll() is None:
            door.kill()
            door.wait()
        door.stderr.close()
        caller.close()
    return screens
