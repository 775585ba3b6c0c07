"""A UTF-8 caller sees the door's boxes: the door's code-page-437 stream for a framed box with
its shadow and key-help arrows, passed through the UTF-8 output encoder (the cp437toutf8
tool), is fed to a real terminal emulator, and the screen must show the same cells a
code-page terminal would."""
import os
import subprocess
import sys

import pyte

BUILD = os.environ.get("TILEHUNT_BUILD", "build")
TOOL = os.path.join(BUILD, "cp437toutf8")

ESC = b"\x1b"


def at(row, column):
    return ESC + b"[%d;%df" % (row, column)


# What the screen control writes for a box at rows 5-7, columns 10-14, bright white on blue,
# a row of key help inside, a dark shadow to the right, and a title line with accented letters.
STREAM = (
    ESC + b"[2J" + at(1, 1)
    + at(5, 10) + ESC + b"[1;37;44m" + b"\xc9\xcd\xcd\xcd\xbb" + ESC + b"[0m"
    + at(6, 10) + ESC + b"[1;37;44m" + b"\xba" + ESC + b"[0m"
    + ESC + b"[0;37;44m" + b"\x18\x19\x1a" + ESC + b"[0m"
    + at(6, 14) + ESC + b"[1;37;44m" + b"\xba" + ESC + b"[0m"
    + at(6, 15) + ESC + b"[0;30;40m" + b"\xb1\xb1" + ESC + b"[0m"
    + at(7, 10) + ESC + b"[1;37;44m" + b"\xc8\xcd\xcd\xcd\xbc" + ESC + b"[0m"
    + at(2, 3) + ESC + b"[1;33;40m" + b"Caf\x82 \x10 100\xf8 \xb0\xb2\xdb" + ESC + b"[0m"
    + at(7, 20) + b"\r\n"
)

EXPECTED_ROWS = {
    2: "  Café ► 100° ░▓█",
    5: "         ╔═══╗",
    6: "         ║↑↓→║▒▒",
    7: "         ╚═══╝",
}


def screen_of(data):
    screen = pyte.Screen(80, 25)
    pyte.ByteStream(screen).feed(data)
    return screen


def fail(message):
    print("FAIL:", message)
    sys.exit(1)


def main():
    if not os.access(TOOL, os.X_OK):
        fail("no encoder tool at " + TOOL)
    run = subprocess.run([TOOL], input=STREAM, capture_output=True, timeout=10)
    if run.returncode != 0:
        fail("tool exited %d: %s" % (run.returncode, run.stderr.decode(errors="replace")))
    screen = screen_of(run.stdout)

    for number in range(1, 26):
        want = EXPECTED_ROWS.get(number, "")
        got = screen.display[number - 1].rstrip()
        if got != want:
            fail("row %d is %r, want %r" % (number, got, want))

    frame = screen.buffer[4][9]
    if (frame.fg, frame.bg, frame.bold) != ("white", "blue", True):
        fail("frame cell is %s on %s, bold %s" % (frame.fg, frame.bg, frame.bold))
    arrow = screen.buffer[5][10]
    if (arrow.fg, arrow.bg, arrow.bold) != ("white", "blue", False):
        fail("arrow cell is %s on %s, bold %s" % (arrow.fg, arrow.bg, arrow.bold))
    if (screen.cursor.y, screen.cursor.x) != (7, 0):
        fail("cursor at row %d column %d, want row 8 column 1" % (screen.cursor.y + 1, screen.cursor.x + 1))

    # The same stream without the encoder is not readable on a UTF-8 screen.
    if screen_of(STREAM).display[4].rstrip() == EXPECTED_ROWS[5]:
        fail("the raw code-page stream already shows the box: this test proves nothing")
    print("ok")


if __name__ == "__main__":
    main()
