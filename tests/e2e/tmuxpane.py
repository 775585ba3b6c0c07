"""A detached tmux pane on a private server, for driving the door like a sysop would.

Used by the end-to-end tests and the benchmarks. Every wait polls capture-pane until a
condition holds or a deadline passes; nothing sleeps a fixed time to "be sure".
"""

import os
import re
import shlex
import subprocess
import time

SGR = re.compile(r"\x1b\[([0-9;]*)m")


class Cell:
    __slots__ = ("ch", "fg", "bg", "bold", "blink")

    def __init__(self, ch, fg, bg, bold, blink):
        self.ch, self.fg, self.bg, self.bold, self.blink = ch, fg, bg, bold, blink

    def __repr__(self):
        return f"Cell({self.ch!r}, fg={self.fg}, bg={self.bg}, bold={self.bold}, blink={self.blink})"


def parse_cells(text):
    """The output of `capture-pane -p -e` as rows of cells; colours are ANSI numbers 0-7,
    None = the terminal's default. Attributes carry over from one row to the next."""
    rows, cells = [], []
    fg = bg = None
    bold = blink = False
    pos = 0
    while pos < len(text):
        m = SGR.match(text, pos)
        if m:
            for p in [int(p) if p else 0 for p in m.group(1).split(";")]:
                if p == 0:
                    fg = bg = None
                    bold = blink = False
                elif p == 1:
                    bold = True
                elif p == 5:
                    blink = True
                elif p == 22:
                    bold = False
                elif p == 25:
                    blink = False
                elif 30 <= p <= 37:
                    fg = p - 30
                elif p == 39:
                    fg = None
                elif 40 <= p <= 47:
                    bg = p - 40
                elif p == 49:
                    bg = None
                elif 90 <= p <= 97:
                    fg, bold = p - 90, True
                elif 100 <= p <= 107:
                    bg = p - 100
            pos = m.end()
        elif text[pos] == "\x1b":  # some other sequence: skip to its final byte
            end = pos + 2
            while end < len(text) and not "@" <= text[end] <= "~":
                end += 1
            pos = end + 1
        elif text[pos] == "\n":
            rows.append(cells)
            cells = []
            pos += 1
        else:
            cells.append(Cell(text[pos], fg, bg, bold, blink))
            pos += 1
    rows.append(cells)
    return rows


EXIT_MARK = "[program ended with status "


class Pane:
    """With keep, a shell stays in the pane after the program and prints its exit status
    (tmux may drop a dead pane's last output); otherwise the program is the pane's process."""

    def __init__(self, command, width=80, height=25, env=None, keep=True, cwd=None):
        self.socket = f"th-{os.getpid()}-{time.monotonic_ns() % 1000000}"
        self.width, self.height = width, height
        assignments = " ".join(f"{k}={shlex.quote(v)}" for k, v in (env or {}).items())
        if keep:
            shell = f"env {assignments} {command}; echo '{EXIT_MARK}'$?']'; exec sleep 600"
        else:
            shell = f"exec env {assignments} {command}"
        where = ["-c", cwd] if cwd else []
        self._tmux("new-session", "-d", "-x", str(width), "-y", str(height), *where, shell)
        self.socket_path = self.info("#{socket_path}")

    def _tmux(self, *args):
        result = subprocess.run(["tmux", "-L", self.socket, "-f", "/dev/null", *args],
                                capture_output=True, text=True, timeout=10)
        if result.returncode != 0:
            raise RuntimeError(f"tmux {' '.join(args)}: {result.stderr.strip()}")
        return result.stdout

    def respawn(self, shell):
        """Replaces the pane's process with a new shell command."""
        self._tmux("respawn-pane", "-k", shell)

    def close(self):
        subprocess.run(["tmux", "-L", self.socket, "kill-server"], capture_output=True, timeout=10)
        try:
            os.unlink(self.socket_path)
        except OSError:
            pass

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def rows(self):
        """The screen as text, one string per row, padded to the pane's width."""
        lines = self._tmux("capture-pane", "-p").split("\n")[: self.height]
        lines += [""] * (self.height - len(lines))
        return [line.ljust(self.width) for line in lines]

    def cells(self):
        rows = parse_cells(self._tmux("capture-pane", "-p", "-e"))[: self.height]
        return rows + [[]] * (self.height - len(rows))

    def send(self, *keys):
        self._tmux("send-keys", *keys)

    def resize(self, width, height):
        self._tmux("resize-window", "-x", str(width), "-y", str(height))
        self.width, self.height = width, height

    def info(self, fmt):
        return self._tmux("display-message", "-p", fmt).strip()

    def pid(self):
        return int(self.info("#{pane_pid}"))

    def wait_for(self, condition, timeout=10.0, what="condition"):
        """Polls until condition(rows) is true; returns the rows. Raises on time out."""
        deadline = time.monotonic() + timeout
        while True:
            rows = self.rows()
            if condition(rows):
                return rows
            if time.monotonic() > deadline:
                raise AssertionError(f"timed out waiting for {what}; screen was:\n" + "\n".join(rows))
            time.sleep(0.01)

    def wait_for_text(self, text, timeout=10.0):
        return self.wait_for(lambda rows: any(text in r for r in rows), timeout, repr(text))

    def wait_exit(self, timeout=10.0):
        """The exit status of the program (a pane made with keep)."""
        rows = self.wait_for(lambda r: any(EXIT_MARK in line for line in r), timeout, "the program to end")
        line = next(line for line in rows if EXIT_MARK in line)
        return int(line.split(EXIT_MARK)[1].split("]")[0])
