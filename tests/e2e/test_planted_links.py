"""What the door trusts, tried by a local user of the BBS machine: the door runs as root, the
node directory is writable by anyone (a careless set-up), and 'nobody' plants links there
before the call or swaps them in during it, aimed at a file in a root-only directory. The
door must write, create or append to no file but the one it read, leave that file alone when
someone else rewrote it meanwhile, and say in GHOUSE.ERR why it refused.

Also: a caller's name with CR LF and ESC in a USERS.SYS record, through the scoreboard into
the bulletins."""

import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import (BINARY, DEADLINE, SOURCE, Pane, SerialLine, crlf, door_sys,  # noqa: E402
                     write_config, write_lines)

NOBODY = 65534
VICTIM = b"root:x:0:0:root:/root:/bin/bash\n"


def as_nobody(*command):
    """A command run by another local user, as an attacker on the BBS machine would."""
    subprocess.run(["setpriv", f"--reuid={NOBODY}", f"--regid={NOBODY}", "--clear-groups", "--", *command],
                   check=True)


def log_lines(work):
    path = os.path.join(work, "GHOUSE.ERR")
    if not os.path.exists(path) or os.path.islink(path):
        return []
    with open(path, "rb") as f:
        return f.read().decode("latin-1").split("\r\n")[:-1]


def log_entries(work):
    """The error lines of the log (each may be followed by a line of plain words)."""
    return [line for line in log_lines(work) if line.startswith("Gatehouse: ERROR #")]


class PlantedLinks(unittest.TestCase):
    def setUp(self):
        if os.geteuid() != 0:
            self.skipTest("the door must run as root, as many BBSes run doors")
        for tool in ("socat", "setpriv", "tmux"):
            if not shutil.which(tool):
                self.skipTest(f"{tool} is not installed")
        self.work = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.work)
        os.chmod(self.work, 0o755)
        self.node = os.path.join(self.work, "node1")
        os.mkdir(self.node)
        os.chmod(self.node, 0o777)
        self.secret = os.path.join(self.work, "secret")
        os.mkdir(self.secret, 0o700)
        self.victim = os.path.join(self.secret, "passwd")
        with open(self.victim, "wb") as f:
            f.write(VICTIM)
        self.drop = os.path.join(self.node, "DOOR.SYS")
        self.config = write_config(os.path.join(self.work, "tilehunt.cfg"), f"{self.work}/NODE1/DOOR.SYS", "Trust BBS")
        shutil.copy(os.path.join(SOURCE, "data", "worddata.dat"), self.work)

    def victim_untouched(self):
        with open(self.victim, "rb") as f:
            self.assertEqual(f.read(), VICTIM, "the file the link aims at")
        self.assertEqual(os.listdir(self.secret), ["passwd"], "nothing created beside it")

    def call(self, during=None):
        """A remote call on COM1: the caller reaches the menu, during() runs, then the BBS ends
        the call with SIGHUP unless during() says the door ends by itself. The door's exit
        status."""
        line = SerialLine(self.work)
        caller = line.caller()
        door = subprocess.Popen([BINARY, self.config], stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL, cwd=self.work,
                                env=dict(os.environ, GATEHOUSE_COM1=line.com1, TERM="dumb"))
        try:
            if during is not None:
                self.assertTrue(caller.wait_for("The Game of Big & Small Words"), caller.received[-400:])
                caller.types(b"\r")
                self.assertTrue(caller.wait_for("Main Menu"))
                if not during(caller):
                    door.send_signal(signal.SIGHUP)
            end_by = time.monotonic() + DEADLINE
            while door.poll() is None and time.monotonic() < end_by:
                caller.pump(0.1)
            self.assertIsNotNone(door.poll(), "the door did not end")
            return door.returncode
        finally:
            if door.poll() is None:
                door.kill()
            door.wait()
            door.stdin.close()
            caller.close()
            line.close()

    def test_link_planted_before_the_call_is_not_found(self):
        as_nobody("ln", "-s", self.victim, self.drop)
        self.assertEqual(self.call(), 0)
        self.victim_untouched()
        self.assertTrue(os.path.islink(self.drop))
        self.assertTrue(any(line.startswith("Gatehouse: ERROR #  53  in Line 30 ") for line in log_lines(self.work)),
                        log_lines(self.work))

    def test_link_swapped_in_during_the_call_is_not_written(self):
        write_lines(self.drop, door_sys())
        os.chmod(self.drop, 0o666)

        def swap(caller):
            as_nobody("rm", "-f", self.drop)
            as_nobody("ln", "-s", self.victim, self.drop)

        self.assertEqual(self.call(during=swap), 0)
        self.victim_untouched()
        self.assertTrue(os.path.islink(self.drop), "the link itself stays as it was planted")
        lines = log_lines(self.work)
        self.assertEqual(len(lines), 2, "the refusal is logged: the error line and what was refused")
        self.assertTrue(lines[0].startswith("Gatehouse: ERROR # ") and lines[1].startswith("    "), lines)

    def test_drop_file_the_bbs_rewrote_during_the_call_stays_as_the_bbs_wrote_it(self):
        # A BBS that missed the hang-up gives the node to the next caller while the door runs
        # on: the door's stale write-back must not land on the next caller's DOOR.SYS.
        next_caller = crlf(*door_sys(changes={10: "NEXT CALLER", 19: "90"}))
        for rewrite in ("in place", "renamed over"):
            with self.subTest(rewrite=rewrite):
                write_lines(self.drop, door_sys())
                if os.path.exists(os.path.join(self.work, "GHOUSE.ERR")):
                    os.unlink(os.path.join(self.work, "GHOUSE.ERR"))

                def next_call(caller):
                    target = self.drop if rewrite == "in place" else self.drop + ".new"
                    with open(target, "r+b" if rewrite == "in place" else "wb") as f:
                        f.write(next_caller)
                    if target != self.drop:
                        os.rename(target, self.drop)

                self.assertEqual(self.call(during=next_call), 0)
                with open(self.drop, "rb") as f:
                    self.assertEqual(f.read(), next_caller)
                entries = log_entries(self.work)
                self.assertEqual(len(entries), 1, log_lines(self.work))
                self.assertTrue(entries[0].startswith("Gatehouse: ERROR #  75  in Line 9920 "), entries)

    def test_symlinked_log_and_lock_are_never_followed(self):
        os.chmod(self.work, 0o777)   # the door's own directory as carelessly set up
        second = os.path.join(self.secret, "shadow")
        log, lock = os.path.join(self.work, "GHOUSE.ERR"), os.path.join(self.work, "Tilhunt.LCK")
        for planted in ([lock], [log, lock]):
            with self.subTest(planted=[os.path.basename(p) for p in planted]):
                for path in (log, lock):
                    if os.path.lexists(path):
                        os.unlink(path)
                with open(second, "wb") as f:
                    f.write(VICTIM)
                write_lines(self.drop, door_sys())
                as_nobody("ln", "-s", second, lock)
                if log in planted:
                    as_nobody("ln", "-s", self.victim, log)

                def scoreboard(caller):
                    caller.types(b"3\r")   # hands the score in: the lock is refused, the error trap ends the call
                    return True

                self.assertEqual(self.call(during=scoreboard), 0)
                for path in (self.victim, second):
                    with open(path, "rb") as f:
                        self.assertEqual(f.read(), VICTIM, path)
                self.assertEqual(sorted(os.listdir(self.secret)), ["passwd", "shadow"])
                for path in planted:
                    self.assertTrue(os.path.islink(path), path)
                if log not in planted:
                    entries = log_entries(self.work)
                    self.assertEqual(len(entries), 1, log_lines(self.work))
                    self.assertIn(" in Line 9910 ", entries[0])


class ControlBytesInAName(unittest.TestCase):
    """USERS.SYS with its PCBOARD.SYS, PCBOARD.DAT and users file, as a PCBoard leaves them for a
    local call; the name field of the USERS.SYS record holds CR LF, ESC and BEL."""

    NAME = b"EVIL\r\nNAME\x1b[2J\x07"

    def test_name_reaches_the_bulletins_blanked(self):
        if not shutil.which("tmux"):
            self.skipTest("tmux is not installed")
        data = os.path.join(SOURCE, "tests", "dropfiles", "data")
        work = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, work)
        bbs = os.path.join(work, "bbs")
        os.mkdir(bbs)
        users_path = os.path.join(bbs, "USERS")
        with open(os.path.join(data, "USERS.SYS"), "rb") as f:
            record = bytearray(f.read())
        record[40:66] = self.NAME.ljust(26, b" ")
        with open(os.path.join(data, "PCBOARD.SYS"), "rb") as f:
            pcb = bytearray(f.read())
        pcb[18:23] = b"Local"
        with open(os.path.join(data, "PCBOARD.DAT"), "rb") as f:
            dat = f.read().split(b"\r\n")
        dat[28] = users_path.encode()
        files = {"USERS.SYS": bytes(record), "PCBOARD.SYS": bytes(pcb), "PCBOARD.DAT": b"\r\n".join(dat)}
        shutil.copy(os.path.join(data, "USERS"), users_path)
        for name, content in files.items():
            with open(os.path.join(bbs, name), "wb") as f:
                f.write(content)
        # A list whose tenth place any score beats, so the caller's 0 goes in first.
        with open(os.path.join(work, "Tilhunt.BUL"), "wb") as f:
            f.write(crlf("Tilhunt.BLT", *[f"-{n} ,PLAYER {n}" for n in range(1, 11)]))
        write_config(os.path.join(work, "door.cfg"), os.path.join(bbs, "USERS.SYS"), "The Board")

        with Pane(f"{BINARY} door.cfg", 80, 25, cwd=work, env={"LANG": "C.UTF-8", "PCBDAT": ""}) as pane:
            pane.wait_for(lambda r: "HOME=Help" in r[24], what="the title")
            pane.send("Enter")
            pane.wait_for_text("Please Make Your Selection?")
            pane.send("-l", "3")
            pane.send("Enter")
            pane.wait_for_text("Press")
            pane.send("Enter")
            pane.wait_for_text("Please Make Your Selection?")
            pane.send("F8")
            self.assertEqual(pane.wait_exit(DEADLINE), 0)

        with open(os.path.join(work, "Tilhunt.BUL"), "rb") as f:
            scores = f.read().split(b"\r\n")
        self.assertEqual(len(scores), 12, "eleven lines: no line split by the name")
        self.assertTrue(scores[1].startswith(b" 0 ,Evil  Name [2J"), scores)
        self.assertEqual(scores[2], b"-1 ,PLAYER 1")
        for bulletin in ("Tilhunt.BLT", "TilhuntG.BLT"):
            with open(os.path.join(work, bulletin), "rb") as f:
                text = f.read()
            self.assertIn(b" 1. Evil  Name [2J", text, bulletin)
            for byte in (b"\x07", b"\x1b[2J"):
                self.assertNotIn(byte, text, bulletin)


if __name__ == "__main__":
    unittest.main(verbosity=2)
