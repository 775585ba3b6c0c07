"""One call per drop-file family through the real door on an 80x25 terminal. Each drop file
marks its call local, so no line is needed. The sysop gives five minutes (Up arrow) and one
security level (Right arrow), then ends the call with F8; the file written back must differ
from the one the BBS left only where that family's writer puts a value back."""

import os
import struct
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import BINARY, FULL, SOURCE, Pane, crlf, door_sys  # noqa: E402

DATA = os.path.join(SOURCE, "tests", "dropfiles", "data")


def data(name):
    with open(os.path.join(DATA, name), "rb") as f:
        return f.read()


def fixture_lines(name, **changed):
    """A fixture's lines, with line N replaced by the value of keyword lN."""
    lines = data(name).decode("latin-1").split("\r\n")[:-1]
    for key, value in changed.items():
        lines[int(key[1:]) - 1] = value
    return lines


def minutes_left(start):
    # Five minutes given; one may have passed in the door if the clock turned a minute.
    return {start + 5, start + 4}


# The expected clock values are made before the calls, which all end within the next minute.
def minutes_since(hhmm_minute):
    now = time.localtime()
    minute = now.tm_hour * 60 + now.tm_min
    return {(minute - hhmm_minute + d) % 1440 for d in (0, 1)}


def hhmm_now():
    return {time.strftime("%H:%M", time.localtime(time.time() + d)) for d in (0, 60)}


# The DOOR.SYS of the single-family test as a BBS leaves it for a local call: port COM0,
# speed LOCAL, the last call's date already hyphenated.
DOOR_SYS = door_sys("COM0:", length=FULL, changes={2: "LOCAL", 17: "12-31-93"})
assert DOOR_SYS[43] == ""   # no logon time: the door stamps its own

USERS_FILE = "USERS"
CALLER_RECORD = 3          # of four: records on both sides of the caller's
PCB_LOGON_MINUTE = 845     # 14:05, at PCBOARD.SYS offset 52


def pcboard_sys(users_path):
    """The PCBOARD.SYS fixture for a local call, and a PCBOARD.DAT naming the users file."""
    sys_record = bytearray(data("PCBOARD.SYS"))
    sys_record[18:23] = b"Local"
    assert struct.unpack_from("<h", sys_record, 23)[0] == CALLER_RECORD
    assert struct.unpack_from("<h", sys_record, 52)[0] == PCB_LOGON_MINUTE
    dat = data("PCBOARD.DAT").split(b"\r\n")
    dat[28] = users_path.encode()
    assert sys_record[8:9] == b" " and dat[77] == b"-1"   # blank flag made "X" by PCBOARD.DAT
    return bytes(sys_record), b"\r\n".join(dat)


def users_file():
    records = data("USERS")
    extra = bytes((n * 7 + 3) % 256 for n in range(400))
    return records + extra


def int16(value):
    return {struct.pack("<h", v) for v in value} if isinstance(value, set) else struct.pack("<h", value)


def caller_from_users_sys(record):
    """The caller's users-file fields as USERS.SYS gives them (the sysop added one level)."""
    def text(offset, width, into):   # NULs count as blanks
        return record[offset:offset + width].replace(b"\0", b" ").strip()[:into].ljust(into)

    def phone(offset):               # only blanks trimmed: NULs stay
        return record[offset:offset + 14].strip(b" ")[:13].ljust(13)

    return {25: text(66, 25, 24), 61: phone(104), 74: phone(118),
            98: b"Y" if record[140] == 1 else b"N", 99: record[141:142],
            107: bytes([struct.unpack_from("<h", record, 145)[0] + 1]), 110: record[149:150],
            111: record[150:152], 113: record[152:154], 123: text(158, 31, 30)}


class Family:
    """name: the family; files: name -> bytes left by the BBS; drop: the drop file's name;
    expect: name -> (kind, {place: value or set of values}) for each file after the call,
    kind "lines" (places are line numbers), "bytes" (places are offsets) or "records" (offsets
    in a users file, named by record in a failure); a file not named
    in expect must come back unchanged."""

    def __init__(self, name, drop, files, expect, caller, config_extra=()):
        self.name, self.drop, self.files, self.expect = name, drop, files, expect
        self.caller, self.config_extra = caller, config_extra


def families(work):
    users_path = os.path.join(work, USERS_FILE)
    pcb_sys, pcb_dat = pcboard_sys(users_path)
    users = users_file()
    caller_at = (CALLER_RECORD - 1) * 400
    security = users[caller_at + 107]

    def users_record(changes):
        return {caller_at + offset: value for offset, value in changes.items()}

    pcb_common = {"PCBOARD.DAT": pcb_dat, USERS_FILE: users}
    logon = time.localtime()
    gtuser_logon = f"{logon.tm_hour:02}:{logon.tm_min:02}"

    def users_sys(version, name):
        record = bytearray(data(name))
        assert struct.unpack_from("<h", record, 0)[0] == version
        return bytes(record)

    def users_sys_expect(name):
        record = data(name)
        used_today = struct.unpack_from("<h", record, 220)[0]
        level = struct.unpack_from("<h", record, 145)[0]
        expect = {
            39: b"\x01",
            134: {(t + " ").encode() for t in hhmm_now()},
            145: int16(level + 1),
            220: int16(used_today - 5),
            222: struct.pack("<H", 34698),   # expiry 941231 from the users file
        }
        if len(record) == 285:
            expect[259] = record[259:285].replace(b"\0", b" ").strip().ljust(26)
        return expect

    def users_sys_case(label, name, version):
        return Family(
            f"USERS.SYS {label}", "USERS.SYS",
            {"USERS.SYS": users_sys(version, name), "PCBOARD.SYS": pcb_sys, **pcb_common},
            {"USERS.SYS": ("bytes", users_sys_expect(name)),
             "PCBOARD.SYS": ("bytes", {8: b"X", 54: int16(minutes_since(PCB_LOGON_MINUTE)),
                                       109: int16(minutes_left(45))}),
             # USERS.SYS's values flow into the caller's record; other records stay as they were
             USERS_FILE: ("records", users_record(caller_from_users_sys(data(name))))},
            "MARY SMITH")

    return [
        Family("DOOR.SYS", "DOOR.SYS", {"DOOR.SYS": crlf(*DOOR_SYS)},
               {"DOOR.SYS": ("lines", {15: "101", 19: {str(m) for m in minutes_left(60)},
                                       44: hhmm_now()})},   # no logon time given: stamped,
               "JOHN SMITH"),
        Family("PCBOARD.SYS", "PCBOARD.SYS", {"PCBOARD.SYS": pcb_sys, **pcb_common},
               {"PCBOARD.SYS": ("bytes", {8: b"X", 54: int16(minutes_since(PCB_LOGON_MINUTE)),
                                          80: b"AB  ",          # read " AB ", written trimmed
                                          109: int16(minutes_left(45))}),
                USERS_FILE: ("records", users_record({107: bytes([security + 1])}))},
               "MARY SMITH"),
        users_sys_case("below 1500", "USERS.SYS", 1499),
        users_sys_case("1500", "USERS15.SYS", 1500),
        Family("DORINFO1.DEF", "DORINFO1.DEF",
               {"DORINFO1.DEF": crlf(*fixture_lines("DORINFO1.DEF", l4="COM0"))},
               {"DORINFO1.DEF": ("lines", {11: " 21", 12: {f" {m}" for m in minutes_left(45)}})},
               "MARY SMITH"),
        Family("CALLINFO.BBS", "CALLINFO.BBS",
               {"CALLINFO.BBS": crlf(*fixture_lines("CALLINFO.BBS", l2="5"))},
               {"CALLINFO.BBS": ("lines", {4: "21", 5: {str(m) for m in minutes_left(45)},
                                           9: {str(m) for m in minutes_since(845)}})},
               "MARY SMITH"),
        Family("SFDOORS.DAT", "SFDOORS.DAT",
               {"SFDOORS.DAT": crlf(*fixture_lines("SFDOORS.DAT", l5="0"))},
               {"SFDOORS.DAT": ("lines", {7: {str(m) for m in minutes_left(45)}, 11: "21",
                                          21: "TRUE"})},
               "MARY SMITH"),
        Family("USERINFO.DAT", "USERINFO.DAT",
               {"USERINFO.DAT": crlf(*fixture_lines("USERINFO.DAT", l2="LOCAL")),
                "DOOR.SYS": data("DOOR.SYS")},
               {"USERINFO.DAT": ("lines", {8: {str(m) for m in minutes_left(45)}})},
               "MARY SMITH"),
        Family("GTUSER.BBS", "GTUSER.BBS",
               {"GTUSER.BBS": f"A MARY SMITH x LOCAL ANSI 12-19-93 60 45 X {gtuser_logon}\r\n".encode()},
               {}, "MARY SMITH", config_extra=("1", "1")),
        Family("TRIBBS.SYS", "TRIBBS.SYS",
               {"TRIBBS.SYS": crlf(*fixture_lines("TRIBBS.SYS", l13="0", l14="0"))},
               {"TRIBBS.SYS": ("lines", {4: "21", 7: {str(m) for m in minutes_left(45)}})},
               "MARY SMITH"),
    ]


def differences(kind, before, after, changes):
    """What is wrong with the file written back, as readable lines; empty when it is right."""
    if kind == "lines":
        if not after.endswith(b"\r\n"):
            return ["the last line does not end in CR LF"]
        old, new = before.split(b"\r\n")[:-1], after.split(b"\r\n")[:-1]
        problems = [] if len(old) == len(new) else [f"{len(new)} lines, not {len(old)}"]
        for n in range(1, max(len(old), len(new)) + 1):
            got = new[n - 1] if n <= len(new) else None
            want = changes.get(n, old[n - 1].decode("latin-1") if n <= len(old) else None)
            allowed = {w.encode("latin-1") for w in want} if isinstance(want, set) else {
                want.encode("latin-1") if want is not None else None}
            if got not in allowed:
                problems.append(f"line {n}: {got!r}, expected {' or '.join(map(repr, sorted(allowed, key=repr)))}")
        return problems
    def where(n):   # a users-file offset as its 400-byte record and the place in it
        return f"record {n // 400 + 1} offset {n % 400}" if kind == "records" else f"offset {n}"

    if len(after) != len(before):
        return [f"{len(after)} bytes, not {len(before)}"]
    problems, covered = [], set()
    for offset, want in changes.items():
        allowed = want if isinstance(want, set) else {want}
        width = len(next(iter(allowed)))
        covered.update(range(offset, offset + width))
        got = after[offset:offset + width]
        if got not in allowed:
            problems.append(f"{where(offset)}: {got.hex(' ')}, expected "
                            + " or ".join(a.hex(" ") for a in sorted(allowed)))
    changed = [n for n in range(len(before)) if n not in covered and before[n] != after[n]]
    if changed:
        problems.append("bytes changed that the writer leaves alone: "
                        + ", ".join(f"{where(n)} ({before[n]:02x}->{after[n]:02x})" for n in changed[:20]))
    return problems


class DropFileFamilies(unittest.TestCase):
    def test_each_family_written_back(self):
        work = tempfile.TemporaryDirectory()
        self.addCleanup(work.cleanup)
        for n, family in enumerate(families(os.path.join(work.name, "bbs"))):
            with self.subTest(family=family.name):
                self.call(family, work.name, f"node{n}")

    def call(self, family, top, node):
        # The drop files in a directory of their own, the door's working directory beside it.
        work, cwd = os.path.join(top, "bbs"), os.path.join(top, node)
        os.makedirs(cwd)
        os.makedirs(work, exist_ok=True)
        for name in os.listdir(work):
            os.unlink(os.path.join(work, name))
        for name, content in family.files.items():
            with open(os.path.join(work, name), "wb") as f:
                f.write(content)
        with open(os.path.join(cwd, "door.cfg"), "wb") as f:
            f.write(crlf(os.path.join(work, family.drop), "The Board", "Sam", "Sysop",
                             *family.config_extra))

        pane = Pane(f"{BINARY} door.cfg", 80, 25, cwd=cwd, env={"LANG": "C.UTF-8", "PCBDAT": ""})
        try:
            rows = pane.wait_for(lambda r: "Welcome to TileHunt" in r[9] and "HOME=Help" in r[24],
                                 what=f"the title ({family.name})")
            self.assertIn(family.caller, rows[23], f"{family.name}: the caller's name on row 24")
            # Each key shows on row 25 before the next: the minutes left, then the level.
            for key, columns in (("Up", slice(69, 73)), ("Right", slice(14, 27))):
                shown = rows[24][columns]
                pane.send(key)
                rows = pane.wait_for(lambda r: r[24][columns] != shown,
                                     what=f"{key} on row 25 ({family.name}), which showed {shown!r}")
            pane.send("F8")
            self.assertEqual(pane.wait_exit(), 0, family.name)
            rows = pane.rows()
            self.assertTrue(any("Please wait while The Board reloads." in r for r in rows),
                            f"{family.name}: no goodbye\n" + "\n".join(rows))
        finally:
            pane.close()

        self.assertFalse(os.path.exists(os.path.join(cwd, "GHOUSE.ERR")),
                         f"{family.name}: an error was logged")
        left = sorted(os.listdir(work))
        self.assertEqual(left, sorted(family.files), f"{family.name}: files left in the directory")
        for name, before in family.files.items():
            with open(os.path.join(work, name), "rb") as f:
                after = f.read()
            kind, changes = family.expect.get(name, ("bytes", {}))
            problems = differences(kind, before, after, changes)
            self.assertEqual(problems, [], f"{family.name}: {name} written back wrongly")


if __name__ == "__main__":
    unittest.main(verbosity=2)
