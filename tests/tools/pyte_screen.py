#!/usr/bin/python3
"""Shows what a real terminal emulator makes of the bytes sent to a caller.

Reads the bytes (code page 437) from the file named on the command line, feeds them to an
80 x 25 pyte screen and prints the cursor as "row column" (1-based; a pending wrap counts as
column 80), then each row as 80 characters in code page 437, then each row as 80 PC attribute
bytes in hex (foreground bits 0-3 with bold as bit 3, background bits 4-6, blink bit 7).
"""
import sys

import pyte
import pyte.graphics

# This pyte keeps no blink flag; the door never strikes text through, so that flag stands in.
pyte.graphics.TEXT[5] = "+strikethrough"
pyte.graphics.TEXT[25] = "-strikethrough"

# pyte names colours in ANSI order; the PC numbers them blue-green-red.
PC_COLOUR = {"black": 0, "blue": 1, "green": 2, "cyan": 3, "red": 4, "magenta": 5, "brown": 6, "white": 7}


class Screen(pyte.Screen):
    """pyte keeps rows sparse and erases only the cells it holds; a terminal erases every cell
    in the current colours, so every cell is made real before an erase."""

    def _materialise(self):
        for y in range(self.lines):
            line = self.buffer[y]
            for x in range(self.columns):
                line[x] = line[x]

    def erase_in_display(self, *args, **kwargs):
        self._materialise()
        super().erase_in_display(*args, **kwargs)

    def erase_in_line(self, *args, **kwargs):
        self._materialise()
        super().erase_in_line(*args, **kwargs)


def attribute(char):
    fg = PC_COLOUR.get(char.fg, 7)
    bg = PC_COLOUR.get(char.bg, 0)
    return fg | (8 if char.bold else 0) | (bg << 4) | (0x80 if char.strikethrough else 0)


def main():
    with open(sys.argv[1], "rb") as f:
        data = f.read()
    screen = Screen(80, 25)
    pyte.Stream(screen).feed(data.decode("cp437"))
    out = sys.stdout.buffer
    # After a glyph in the last column pyte's cursor stands one past it, waiting to wrap.
    out.write(b"%d %d\n" % (screen.cursor.y + 1, min(screen.cursor.x + 1, screen.columns)))
    for y in range(25):
        text = "".join(screen.buffer[y][x].data or " " for x in range(80))
        out.write(text.encode("cp437", errors="replace") + b"\n")
    for y in range(25):
        out.write("".join("%02x" % attribute(screen.buffer[y][x]) for x in range(80)).encode() + b"\n")


if __name__ == "__main__":
    main()
