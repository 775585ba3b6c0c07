"""The league across boards with real mailers: the README's league recipe on three boards on
loopback (a hub and two members, each with its own binkd daemon). Callers play on both
members (the door on socket pairs), `league send` on both, binkd's polls carry the files to
the hub, `league hub` merges them, the next polls carry the standing back, and `league
receive` makes both members' league bulletins, which the door shows after its own top ten.
Each board's own top ten is byte for byte what the same games make without a league. Then
hostile files: each is moved aside with its reason, and the standing stays as it was."""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import OLD  # noqa: E402
from league import BINKD, DARK, HUB, PUZZLE, SUNNY, Board, League, block, play  # noqa: E402

# The games: on each member, who plays and which words they get right (50 points each).
GAMES = {DARK: [("Ann Lee", ["RAIN", "BRAVE", "TIE"]), ("Bo Diaz", ["ONE"])],
         SUNNY: [("Ann Lee", ["RAIN", "BRAVE", "TIE", "VAT"]), ("Cy Young", ["NAB", "TAN"])]}
# The league's ten as both members show it: the best first, each with the board.
STANDING = [("Ann Lee [Sunny Side]", 200), ("Ann Lee [Dark Realm]", 150), ("Cy Young [Sunny Side]", 100),
            ("Bo Diaz [Dark Realm]", 50)]
CLOCK = ("faketime", "2027-01-03 02:30:00")
OWN_FILES = ("Tilhunt.BUL", "Tilhunt.BLT", "TilhuntG.BLT")


def entries(bulletin):
    """The places of a plain bulletin: (entry text, score) for each that holds a score."""
    lines = bulletin.decode("latin-1").split("\r\n")[3:13]
    return [(line[14:56].rstrip(), int(line[56:66])) for line in lines if int(line[56:66]) > 0]


class LeagueOverBinkd(unittest.TestCase):
    def setUp(self):
        for tool in (BINKD, "faketime"):
            if not shutil.which(tool):
                self.skipTest(f"{tool} is not installed")
        self.league = League()
        self.addCleanup(self.league.close)

    def round(self):
        """One league round: every member sends and polls, the hub merges, every member polls
        again and receives. Keeps the first file that reached the hub (for the replay)."""
        hub_inbound = os.path.join(self.league.hub.root, "var/spool/ftn/inb")
        for member in self.league.members.values():
            self.league.run_jobs(member, ("league send", "binkd -p"))
        self.sent_first = {}
        for name in os.listdir(hub_inbound):
            with open(os.path.join(hub_inbound, name), "rb") as f:
                self.sent_first[name] = f.read()
        self.assertEqual(sorted(self.sent_first),
                         ["tl2-250-1-0-000001.tls", "tl2-250-2-0-000001.tls", "tl2-250-2-0-000002.tls"])
        self.league.run_jobs(self.league.hub, ("league hub",))
        for member in self.league.members.values():
            self.league.run_jobs(member, ("binkd -p", "league receive"))

    def test_the_timer_is_one_systemd_takes(self):
        calendar = re.search(r"^OnCalendar=(.*)$", block("tilehunt-league.timer"), re.M).group(1)
        if not shutil.which("systemd-analyze"):
            self.skipTest("systemd-analyze is not installed")
        done = subprocess.run(["systemd-analyze", "calendar", calendar], capture_output=True, text=True)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertIn("Normalized form: *-*-* *:00/15:00", done.stdout)

    def test_scores_travel_to_the_hub_and_the_standing_back(self):
        hub, members = self.league.hub, self.league.members
        for address, games in GAMES.items():
            # The same games on a board without a league, at the same time of day.
            plain = tempfile.mkdtemp()
            self.addCleanup(shutil.rmtree, plain)
            with open(os.path.join(plain, "worddata.dat"), "wb") as f:
                f.write(PUZZLE)
            for name, answers in games:
                play(members[address].door, name, answers, members[address].env, clock=CLOCK)
                play(plain, name, answers, dict(os.environ, TERM="dumb"), clock=CLOCK)
            for own in OWN_FILES:
                with open(os.path.join(plain, own), "rb") as f:
                    self.assertEqual(members[address].read(own), f.read(), own)

        # Sunny Side sends at the end of each call: its two games are queued already.
        self.assertEqual(sorted(os.listdir(members[SUNNY].path("league.out"))),
                         ["tl2-250-2-0-000001.tls", "tl2-250-2-0-000002.tls"])
        self.assertFalse(os.path.exists(members[DARK].path("league.out")))
        self.round()
        self.assertFalse(os.path.exists(hub.path("league.bad")))
        for address, member in members.items():
            with self.subTest(board=address):
                self.assertEqual(entries(member.read("League.BLT")), STANDING)
                self.assertIn(b"\x1b[1;31;40m\x1b[11C 1. Ann Lee [Sunny Side]", member.read("LeagueG.BLT"))
                self.assertEqual(entries(member.read("LeagueM.BLT")), STANDING)
                # binkd sent the files and removed them: nothing is left queued or unread.
                self.assertEqual(os.listdir(member.path("league.out")), [])
                self.assertEqual(os.listdir(os.path.join(member.root, "var/spool/ftn/inb")), [])

        # A caller who asks for the top ten sees the league's after it.
        screens = play(members[DARK].door, "Bo Diaz", [], members[DARK].env, see_top_ten=True)
        self.assertIn(" 1. Ann Lee", screens[0][3])
        self.assertIn(" 1. Ann Lee [Sunny Side]", screens[1][3])
        self.assertIn(" 4. Bo Diaz [Dark Realm]", screens[1][6])

        self.hostile_files()

    def hostile_files(self):
        league, hub, dark = self.league, self.league.hub, self.league.members[DARK]
        hub_inbound = os.path.join(hub.root, "var/spool/ftn/inb")
        dark_outbound = os.path.join(dark.root, "var/spool/ftn/outb")

        def next_file(board, score):
            """The board's next signed file, as its own league send queues it."""
            with open(board.path("League.JNL"), "ab") as f:
                f.write(b"2027-01-03 %d Mallory\r\n" % score)
            board.league("send")
            [name] = os.listdir(board.path("league.out"))
            with open(board.path("league.out/" + name), "rb") as f:
                return name, f.read()

        # Cut short: a real file, half of it, as if a transfer had torn it.
        cut_name, cut = next_file(dark, 800)
        for d in (dark.path("league.out"), dark_outbound):
            for name in os.listdir(d):
                os.remove(os.path.join(d, name))
        # One byte changed on its way, and a replay of the first file: binkd carries both.
        changed_name, _ = next_file(dark, 900)
        with open(dark.path("league.out/" + changed_name), "r+b") as f:
            data = f.read()
            f.seek(data.index(b" 900 Mallory"))
            f.write(b" 990")
        replay = dark.path("league.out/tl2-250-1-0-000001.tls")
        with open(replay, "wb") as f:
            f.write(self.sent_first["tl2-250-1-0-000001.tls"])
        with open(os.path.join(dark_outbound, "00fa0000.flo"), "a") as f:
            f.write("^" + replay + "\r\n")
        # The first file is still in the hub's inbound too (as a hub that died before removing
        # it leaves it): binkd gives the replay the name beside it, NAME.1.
        left = os.path.join(hub_inbound, "tl2-250-1-0-000001.tls")
        with open(left, "wb") as f:
            f.write(self.sent_first["tl2-250-1-0-000001.tls"])
        os.utime(left, (OLD, OLD))  # binkd skips a file it has already, of the same size and time
        league.poll(dark)
        # A board that is no member, with a key of its own.
        stranger = Board(os.path.join(league.work, "stranger"), "2:250/9", 0)
        stranger.write(stranger.path("league.cfg"),
                       dark.read("league.cfg").decode().replace(DARK, "2:250/9").replace(dark.root, stranger.root))
        stranger_name, stranger_file = next_file(stranger, 700)
        with open(os.path.join(hub_inbound, stranger_name), "wb") as f:
            f.write(stranger_file)
        with open(os.path.join(hub_inbound, cut_name), "wb") as f:
            f.write(cut[: len(cut) // 2])

        state = hub.read("League.HUB")
        refused = {
            changed_name: "bad signature: not signed by the key of 2:250/1",
            "tl2-250-1-0-000001.tls": "sequence 1 is not after the last one taken (1): a replayed, repeated or late file",
            "tl2-250-1-0-000001.tls.1": "sequence 1 is not after the last one taken (1): a replayed, repeated or late file",
            stranger_name: "not a member: 2:250/9",
            cut_name: "malformed: cut short: no signature line",
        }
        self.assertEqual(sorted(os.listdir(hub_inbound)), sorted(refused))
        hub.league("hub")
        self.assertEqual(sorted(os.listdir(hub.path("league.bad"))), sorted(refused))
        for name, reason in refused.items():
            self.assertIn(f"{name} refused, moved to league.bad/{name}: {reason}\n", hub.log())
        self.assertEqual(hub.read("League.HUB"), state, "the standing changed")
        self.assertEqual(os.listdir(hub.path("league.out")), [], "a standing was queued")

        # A standing for the hub's address signed with another key, its number the next one:
        # the hub's own files with another key take Dark Realm's next file.
        impostor = Board(os.path.join(league.work, "impostor"), HUB, 0)
        impostor.write(impostor.path("league.cfg"), hub.read("league.cfg").decode().replace(hub.root, impostor.root))
        shutil.copy(hub.path("League.HUB"), impostor.path("League.HUB"))
        name, data = next_file(dark, 600)
        with open(os.path.join(impostor.root, "var/spool/ftn/inb", name), "wb") as f:
            f.write(data)
        impostor.league("hub")
        sequence = int(re.search(rb"^sequence: (\d+)$", state, re.M).group(1))
        forged = f"tl2-250-0-0-{sequence + 1:06d}-for-2-250-1-0.tlt"
        shutil.copy(impostor.path("league.out/" + forged), os.path.join(dark.root, "var/spool/ftn/inb", forged))
        bulletin = dark.read("League.BLT")
        dark.league("receive")
        self.assertIn(f"{forged} refused, moved to league.bad/{forged}: bad signature: not signed by the key of "
                      f"2:250/0\n", dark.log())
        self.assertEqual(dark.read("League.BLT"), bulletin)


if __name__ == "__main__":
    unittest.main(verbosity=2)
