"""What the end-to-end tests and the benchmarks share: where the door is, the DOOR.SYS and
configuration a BBS leaves for it, the caller's terminal on its end of a line (pyte, plain or
behind telnet), COM1 as a socat pty pair, the remote call on COM1 as a test fixture, and a
detached tmux pane on a private server for driving the door as the sysop does, and the web
node with its page in Debian's chromium.

Every wait polls until a condition holds or a deadline passes; nothing sleeps a fixed time to
"be sure".
"""

import contextlib
import fcntl
import json
import os
import re
import select
import shlex
import shutil
import signal
import socket
import subprocess
import tempfile
import time

import pyte

SOURCE = os.path.abspath(os.environ.get(
    "TILEHUNT_SOURCE", os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))))
BINARY = os.path.abspath(os.environ.get("TILEHUNT_BIN", os.path.join(SOURCE, "build", "tilehunt")))
DEADLINE = 20  # seconds for any one wait
OLD = int(time.time()) - 60  # a drop file's time, a minute before the call: a rewrite shows (and under
# faketime's x30, which stretches file times too, it is still no stale file)


# --- Drop files and configuration -------------------------------------------------------

# The DOOR.SYS a BBS leaves for John Smith on node 1, all 52 lines (FULL); many BBSes write
# only the first 32 (SHORT).
DOOR_SYS = (
    "COM1:", "19200", "8", "1", "19200", "Y", "N", "N", "N", "JOHN SMITH", "Springfield, IL",
    "217-555-1212", "217-555-3434", "SECRET", "100", "42", "12/31/93", "3600", "60", "GR", "24",
    "N", "1,2,3", "1", "01/01/99", "17", "Z", "5", "12", "100", "1000", "05/12/70", "C:\\BBS\\",
    "C:\\BBS\\GEN\\", "Sam Sysop", "Johnny", "00:00", "Y", "Y", "Y", "7", "0", "12/30/93", "",
    "13:00", "50", "3", "200", "3000", "A comment", "4", "9")
SHORT, FULL = 32, len(DOOR_SYS)


def door_sys(port="COM1:", node=None, length=SHORT, changes=None):
    """DOOR.SYS's lines with line 1 (the port), line 4 (the node) and any line numbered in
    changes given other values."""
    lines = [port, *DOOR_SYS[1:length]]
    if node is not None:
        lines[3] = str(node)
    for number, value in (changes or {}).items():
        lines[number - 1] = value
    return lines


def crlf(*lines):
    return b"".join(line.encode("latin-1") + b"\r\n" for line in lines)


def write_lines(path, lines, old=False):
    """A text file of CR LF lines; with old, dated before the call so that a rewrite shows."""
    with open(path, "wb") as f:
        f.write(crlf(*lines))
    if old:
        os.utime(path, (OLD, OLD))
    return path


def read_lines(path):
    """A text file split at CR LF (a last line that ends in CR LF leaves an empty one)."""
    with open(path, "rb") as f:
        return f.read().split(b"\r\n")


def write_config(path, drop_path, bbs, *more):
    """The door's configuration: the drop file's path, the BBS's name, the sysop's names."""
    return write_lines(path, [drop_path, bbs, "Sam", "Sysop", *more])


def bbs_node(work, bbs, lines=None, old=False):
    """node1/door.sys in work, and work/tilehunt.cfg naming it NODE1/DOOR.SYS (the door finds
    it without regard to case); returns the two paths."""
    os.makedirs(os.path.join(work, "node1"), exist_ok=True)
    drop = write_lines(os.path.join(work, "node1", "door.sys"), lines or door_sys(), old)
    return drop, write_config(os.path.join(work, "tilehunt.cfg"), f"{work}/NODE1/DOOR.SYS", bbs)


def puzzle_record(big, small):
    """One 75-byte puzzle record in code page 437: a 25-byte field and ten 5-byte fields, blank
    padded."""
    return (big.ljust(25) + "".join(w.ljust(5) for w in small)).encode("cp437")


def error_log(work):
    """GHOUSE.ERR in the door's directory as text ("" when there is none)."""
    path = os.path.join(work, "GHOUSE.ERR")
    if not os.path.exists(path):
        return ""
    with open(path, "rb") as f:
        return f.read().decode("latin-1")


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def listening(port):
    """Whether something listens on the port, seen in the kernel's table (a test connection
    would start a call)."""
    with open("/proc/net/tcp") as f:
        return any(f"{port:04X}" == fields[1].split(":")[1] and fields[3] == "0A"
                   for fields in (line.split() for line in f.readlines()[1:]))


# --- The caller's end of the line -------------------------------------------------------

class Caller:
    """The caller's terminal on its end of the line: answers the cursor-position request."""

    def __init__(self, path=None, fd=None):
        self.fd = fd if fd is not None else os.open(path, os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)
        self.screen = pyte.Screen(80, 25)
        self.stream = pyte.ByteStream(self.screen)
        self.received = b""
        self.answered = 0
        self.answers_probe = True

    def pump(self, timeout):
        ready, _, _ = select.select([self.fd], [], [], timeout)
        if not ready:
            return
        try:
            data = os.read(self.fd, 65536)
        except OSError:
            return
        if b"\x1b[6n" in data and self.answers_probe:
            os.write(self.fd, b"\x1b[12;40R")
            self.answered += 1
        self.received += data
        self.stream.feed(data)

    def shows(self, text):
        return any(text in line for line in self.screen.display)

    def wait_for(self, text):
        return self.wait_until(lambda: self.shows(text))

    def wait_until(self, condition):
        end = time.monotonic() + DEADLINE
        while time.monotonic() < end:
            if condition():
                return True
            self.pump(0.2)
        return False

    def types(self, data):
        os.write(self.fd, data)

    def close(self):
        os.close(self.fd)


# A caller whose terminal answers cursor-position requests with where its cursor really is.
# What the BBS left on the caller's screen before it started the door; row 1 is blank.
BBS_SCREEN = b"\x1b[2;1HMain board, node 1\x1b[3;1HStarting TileHunt...\x1b[5;10H"

class AnsweringScreen(pyte.Screen):
    def __init__(self, answer):
        super().__init__(80, 25)
        self.answer = answer

    def write_process_input(self, data):
        self.answer(data)


class Cp437Stream(pyte.Stream):
    """A terminal without UTF-8: every byte is one character of code page 437 (or of the
    code page given)."""

    codepage = "cp437"

    def feed(self, data):
        super().feed(data.decode(self.codepage))


def emulator(utf8, answer=lambda data: None, codepage="cp437"):
    screen = AnsweringScreen(answer)
    stream = pyte.ByteStream(screen) if utf8 else Cp437Stream(screen)
    stream.codepage = codepage
    stream.feed(BBS_SCREEN)
    return screen, stream


class Terminal(Caller):
    def __init__(self, fd, utf8, codepage="cp437"):
        super().__init__(fd=fd)
        self.utf8 = utf8
        self.screen, self.stream = emulator(utf8, self.answer, codepage)
        self.answers_probe = False  # the emulator answers every cursor request itself

    def answer(self, data):
        os.write(self.fd, data.encode())
        self.answered += 1


class TelnetCaller(Caller):
    """A caller on a TCP connection: refuses every option the door offers and keeps the
    negotiation out of what its screen shows."""

    IAC, DONT, DO, WONT, WILL, SB, SE = 255, 254, 253, 252, 251, 250, 240

    def __init__(self, sock):
        self.sock = sock
        super().__init__(fd=sock.fileno())
        self.negotiations = 0
        self.pending = b""

    def pump(self, timeout):
        if not select.select([self.sock], [], [], timeout)[0]:
            return
        try:
            data = self.sock.recv(65536)
        except OSError:
            return
        plain = self.strip(self.pending + data)
        if b"\x1b[6n" in plain:
            self.sock.sendall(b"\x1b[12;40R")
            self.answered += 1
        self.received += plain
        self.stream.feed(plain)

    def strip(self, data):
        out, i = bytearray(), 0
        self.pending = b""
        while i < len(data):
            b = data[i]
            if b != self.IAC:
                out.append(b)
                i += 1
                continue
            if i + 1 >= len(data):
                self.pending = data[i:]
                break
            verb = data[i + 1]
            if verb in (self.DO, self.DONT, self.WILL, self.WONT):
                if i + 2 >= len(data):
                    self.pending = data[i:]
                    break
                self.negotiations += 1
                if verb == self.DO:
                    self.sock.sendall(bytes([self.IAC, self.WONT, data[i + 2]]))
                elif verb == self.WILL:
                    self.sock.sendall(bytes([self.IAC, self.DONT, data[i + 2]]))
                i += 3
            elif verb == self.SB:
                end = data.find(bytes([self.IAC, self.SE]), i)
                if end < 0:
                    self.pending = data[i:]
                    break
                self.negotiations += 1
                i = end + 2
            elif verb == self.IAC:
                out.append(self.IAC)
                i += 2
            else:
                i += 2
        return bytes(out)

    def types(self, data):
        self.sock.sendall(data)

    def close(self):
        self.sock.close()


class SerialLine:
    """COM1 as one end of a pty pair that socat relays to the other end, the caller's (line).
    Killing socat is the caller gone at once; SIGTERM is the modem hanging up."""

    def __init__(self, work):
        self.com1, self.line = os.path.join(work, "com1"), os.path.join(work, "line")
        self.socat = subprocess.Popen(
            ["socat", f"PTY,raw,echo=0,link={self.com1}", f"PTY,raw,echo=0,link={self.line}"],
            stderr=subprocess.DEVNULL)
        end = time.monotonic() + DEADLINE
        while not (os.path.exists(self.com1) and os.path.exists(self.line)):
            if time.monotonic() > end:
                self.close()
                raise AssertionError("socat made no pty pair")
            time.sleep(0.05)

    def caller(self):
        return Caller(self.line)

    def close(self):
        if self.socat.poll() is None:
            self.socat.terminate()
        self.socat.wait()


@contextlib.contextmanager
def door_process(args, **popen):
    """The door for the length of a with block, its standard error kept: killed if it is
    still running when the block ends, then its errors are in door.errors."""
    door = subprocess.Popen([BINARY, *args], stderr=subprocess.PIPE, **popen)
    try:
        yield door
    finally:
        if door.poll() is None:
            door.kill()
        door.wait()
        door.errors = door.stderr.read()
        door.stderr.close()


def wait_pid(pid, caller):
    """Exit status of a forked child, serving the caller's end meanwhile; None (and the child
    killed) if it lingers."""
    end = time.monotonic() + DEADLINE
    while time.monotonic() < end:
        done, status = os.waitpid(pid, os.WNOHANG)
        if done:
            return os.waitstatus_to_exitcode(status)
        caller.pump(0.1)
    os.kill(pid, signal.SIGKILL)
    os.waitpid(pid, 0)
    return None


class RemoteCallFixture:
    """For a unittest.TestCase: a remote call on COM1 over a SerialLine, in self.work with the
    puzzles, node1/door.sys (self.door_sys) and the configuration; the door (self.door) is
    started with a pipe as standard input, whose bytes are the sysop's keys."""

    BBS = "E2E BBS"

    def setUp(self):
        if not shutil.which("socat"):
            self.skipTest("socat is not installed")
        self.work = tempfile.mkdtemp()
        self.door_sys, self.config = bbs_node(self.work, self.BBS)
        shutil.copy(os.path.join(SOURCE, "data", "worddata.dat"), os.path.join(self.work, "worddata.dat"))
        self.line = SerialLine(self.work)
        self.socat = self.line.socat
        self.caller = self.line.caller()
        env = dict(os.environ, GATEHOUSE_COM1=self.line.com1, TERM="dumb")
        self.door = subprocess.Popen([BINARY, self.config], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE, cwd=self.work, env=env)

    def tearDown(self):
        for p in (self.door, self.socat):
            if p.poll() is None:
                p.kill()
                p.wait()
        self.door.stdin.close()
        self.door.stdout.close()
        self.door.stderr.close()
        self.caller.close()
        shutil.rmtree(self.work)

    def wait_for_exit(self):
        end = time.monotonic() + DEADLINE
        while self.door.poll() is None and time.monotonic() < end:
            self.caller.pump(0.2)
        self.assertIsNotNone(self.door.poll(), "the door did not end")
        self.assertEqual(self.door.returncode, 0, self.door.stderr.read())

    def door_sys_lines(self):
        return read_lines(self.door_sys)

    def reach_menu(self):
        self.assertTrue(self.caller.wait_for("The Game of Big & Small Words"), self.caller.received[-400:])
        self.assertEqual(self.caller.answered, 1, "one probe answered is enough")
        self.caller.types(b"\r")
        self.assertTrue(self.caller.wait_for("Main Menu"))


MENU_PROMPT = "Please Make Your Selection? "


def leave_through_menu(test, pane, backspace):
    """A caller on the real telnet client in a tmux pane, at the main menu: one key, no Enter,
    arrives at once and is echoed once by the door; the backspace key (as tmux names it) takes
    it back; then Q, no top ten, and the door closes the connection. Returns the last screen."""
    pane.send("-l", "x")
    rows = pane.wait_for(lambda r: any(MENU_PROMPT + "x" in line for line in r), DEADLINE, "the echo of x")
    row = next(line for line in rows if MENU_PROMPT in line)
    test.assertEqual(row[row.index(MENU_PROMPT) + len(MENU_PROMPT):].rstrip(), "x", "echoed exactly once")
    pane.send(backspace)
    pane.wait_for(lambda r: any(line.rstrip().endswith(MENU_PROMPT.rstrip()) for line in r), DEADLINE, "x erased")
    pane.send("-l", "q")
    pane.send("Enter")
    pane.wait_for_text("Would you like to see the Top Ten List?", DEADLINE)
    pane.send("-l", "n")
    rows = pane.wait_for_text("Connection closed by foreign host", DEADLINE)
    test.assertTrue(any("Thank you for using Tilehunt" in r for r in rows), "\n".join(rows))
    return rows


# --- The sysop's screen: a tmux pane ----------------------------------------------------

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


# A real browser for the web page's tests: Debian's chromium, driven by puppeteer-core.
DRIVER = os.path.join(SOURCE, "tests", "browser", "driver.mjs")


def chromium():
    for candidate in (os.environ.get("TILEHUNT_CHROMIUM"), "chromium", "chromium-browser"):
        if candidate and shutil.which(candidate):
            return shutil.which(candidate)
    return None


class Browser:
    """The driver process: one JSON command a line in, one answer a line out."""

    def __init__(self, profile, executable):
        self.process = subprocess.Popen(["node", DRIVER, profile], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        text=True, env={**os.environ, "CHROMIUM": executable},
                                        cwd=os.path.dirname(DRIVER))

    def __call__(self, op, **arguments):
        self.process.stdin.write(json.dumps({"op": op, **arguments}) + "\n")
        self.process.stdin.flush()
        line = self.process.stdout.readline()
        if not line:
            raise AssertionError(f"the browser driver ended during {op}")
        answer = json.loads(line)
        if not answer["ok"]:
            raise AssertionError(f"{op}: {answer['error']}")
        return answer["value"]

    def wait_for(self, tab, condition, what, timeout=DEADLINE):
        """Polls the terminal's rows in the tab until condition(rows) holds."""
        deadline = time.monotonic() + timeout
        while True:
            rows = self("rows", tab=tab)
            if condition(rows):
                return rows
            if time.monotonic() > deadline:
                raise AssertionError(f"timed out waiting for {what}; terminal showed:\n" + "\n".join(rows) +
                                     "\nbrowser said:\n" + "\n".join(self("logs")))
            time.sleep(0.05)

    def wait_for_text(self, tab, text):
        return self.wait_for(tab, lambda rows: any(text in r for r in rows), repr(text))

    def wait_until(self, tab, expression, what):
        deadline = time.monotonic() + DEADLINE
        while not self("evaluate", tab=tab, expression=expression):
            if time.monotonic() > deadline:
                raise AssertionError(f"timed out waiting for {what}")
            time.sleep(0.05)

    def answer(self, tab, text, message):
        """Types an answer with ENTER and waits for the game's verdict on row 21."""
        self("type", tab=tab, text=text)
        self("press", tab=tab, key="Enter")
        return self.wait_for(tab, lambda r: message in r[20] and "Press (ENTER) to Continue" in r[22], message)

    def close(self):
        try:
            self("quit")
        except AssertionError:
            pass
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        self.process.stdin.close()
        self.process.stdout.close()


# --- The web node and its page in the browser ---------------------------------------------

WEB_NODE = os.path.join(SOURCE, "scripts", "web-node")
SCREENSHOTS = os.environ.get("TILEHUNT_SCREENSHOTS") or os.path.join(
    os.environ.get("TILEHUNT_BUILD", os.path.join(SOURCE, "build")), "web-screenshots")

SMALL = ["BRAVE", "TRAIN", "RAIN", "BAIT", "TIE", "ONE", "VAT", "BRA", "NAB", "TAN"]
PUZZLE = ("Abbreviation".ljust(25) + "".join(w.ljust(5) for w in SMALL)).encode("ascii")
MENU = "Please Make Your Selection?"
PLAY = "Small Words are?<Q=Quit>"


def node_free(path):
    """Whether no door holds the node's lock any more."""
    with open(path, "a") as f:
        try:
            fcntl.flock(f, fcntl.LOCK_EX | fcntl.LOCK_NB)
        except BlockingIOError:
            return False
        fcntl.flock(f, fcntl.LOCK_UN)
        return True


class WebNodeFixture:
    """A door directory with one puzzle, the web node serving it, and the browser."""

    def setUp(self):
        self.executable = chromium()
        if not self.executable:
            self.skipTest("no chromium to drive (install Debian's chromium, or set TILEHUNT_CHROMIUM)")
        for tool in ("node", "tmux", "flock", "iconv"):
            self.assertTrue(shutil.which(tool), f"{tool} is missing: run scripts/setup")
        for package in (os.path.join(SOURCE, "tests", "browser", "node_modules", "puppeteer-core"),
                        os.path.join(SOURCE, "web", "node_modules", "@xterm", "xterm")):
            self.assertTrue(os.path.isdir(package), f"{package} is missing: run scripts/setup")
        work = tempfile.TemporaryDirectory()
        self.addCleanup(work.cleanup)
        self.door_dir = os.path.join(work.name, "door")
        os.mkdir(self.door_dir)
        with open(os.path.join(self.door_dir, "worddata.dat"), "wb") as f:
            f.write(PUZZLE)
        os.makedirs(SCREENSHOTS, exist_ok=True)
        self.profile = os.path.join(work.name, "profile")

    def serve(self, nodes=32, browser=True, **environment):
        """The web node on a free loopback port, and the browser."""
        port = self.port = free_port()
        self.url = f"http://127.0.0.1:{port}/"
        self.service = subprocess.Popen([WEB_NODE, self.door_dir, "--port", str(port), "--door", BINARY],
                                        stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, start_new_session=True,
                                        env=dict(os.environ, TILEHUNT_NODES=str(nodes), **environment))
        self.addCleanup(self.stop_service)
        deadline = time.monotonic() + DEADLINE
        while not listening(port):
            if self.service.poll() is not None:
                self.fail("web-node ended: " + self.service.stderr.read().decode())
            self.assertLess(time.monotonic(), deadline, "web-node does not listen")
            time.sleep(0.05)
        if browser:
            self.browser = Browser(self.profile, self.executable)
            self.addCleanup(self.browser.close)

    def stop_service(self, signal=15):
        if self.service.poll() is None:
            os.killpg(self.service.pid, signal)
        self.service.wait(timeout=20)
        if not self.service.stderr.closed:
            self.service.stderr.close()

    def path(self, *parts):
        return os.path.join(self.door_dir, *parts)

    def start_call(self, tab, name):
        b = self.browser
        b("open", tab=tab, url=self.url)
        b.wait_until(tab, "document.body.dataset.topTen === 'shown'", "the top ten on the page")
        b("type", tab=tab, selector="#name", text=name)
        b("click", tab=tab, selector="#play")
        return b.wait_for_text(tab, "Welcome to TileHunt")

    def call_state(self, tab, state):
        """Waits for the page to say the call's state; returns the words it shows."""
        self.browser.wait_until(tab, f"document.body.dataset.call === '{state}'", f"the page saying {state}")
        return self.browser("evaluate", tab=tab, expression="document.getElementById('status').innerText")
