"""The door server for many boards (scripts/door-server) with real RLogin clients: Debian's
rlogin and PuTTY's plink in tmux play a game each to the shared top ten, whose entries show
their boards; window-size reports (asked for by the server, sent again by rlogin when the
window changes) never type anything. An unknown tag, a board calling from the wrong address
and a board at its limit each get their line after the zero byte and a clean close. A caller
who goes silent ends at the door's inactivity limit (libfaketime), and the node is free
again; a client that never finishes its handshake is dropped at the server's limit. A tunnelled board comes through a real sshd on loopback, whose Match block lets it
forward to its own port only: that port decides the board."""

import fcntl
import getpass
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import BINARY, DEADLINE, MENU_PROMPT, SOURCE, Pane, free_port, listening, puzzle_record  # noqa: E402

SERVER = os.path.join(SOURCE, "scripts", "door-server")
SMALL = ["BRAVE", "TRAIN", "RAIN", "BAIT", "TIE", "ONE", "VAT", "BRA", "NAB", "TAN"]
UNKNOWN = "This door server does not know your board."
BUSY = "All of your board's lines are busy. Please call again later."


def rlogin(port, login):
    return f"rlogin -p {port} -l '{login}' 127.0.0.1"


def plink(port, login):
    # plink leaves a terminal of its own in line mode for RLogin; reading the keys through a
    # pipe, it passes them as typed from a raw terminal, as a full-screen door needs. cat opens
    # the terminal afresh: plink makes its output non-blocking, which a shared one would pass on.
    return f"sh -c \"stty raw -echo; cat </dev/tty | plink -rlogin -P {port} -l '{login}' 127.0.0.1\""


def handshake(login):
    return b"\0\0" + login.encode() + b"\0ansi/38400\0"


class DoorServer(unittest.TestCase):
    members = "TH     127.0.0.1/32     4      60       The Test Board\nONE 127.0.0.1 1 60 One Line BBS\n" \
              "DEMO   192.0.2.0/24     2      30       Demo BBS\nU8 127.0.0.1 1 60 Unicode BBS charset=utf8\n"
    clock = []

    def setUp(self):
        for tool in ("rlogin", "plink", "tmux"):
            if not shutil.which(tool):
                self.skipTest(f"{tool} is not installed")
        work = tempfile.TemporaryDirectory()
        self.addCleanup(work.cleanup)
        self.dir = work.name
        self.addCleanup(self.wait_calls_ended)  # before the directory goes
        with open(os.path.join(self.dir, "worddata.dat"), "wb") as f:
            f.write(puzzle_record("Abbreviation", SMALL))
        self.port = free_port()
        self.write_members("# tag  from             nodes  minutes  board name\n" + self.members)
        self.log = open(os.path.join(self.dir, "server.log"), "w+")
        self.addCleanup(self.log.close)
        self.server = subprocess.Popen([*self.clock, SERVER, self.dir, "--port", str(self.port), "--door", BINARY],
                                       stdout=subprocess.DEVNULL, stderr=self.log, start_new_session=True)
        self.addCleanup(self.stop_server)
        self.wait_listening(self.port)

    def write_members(self, text):
        with open(os.path.join(self.dir, "members.cfg"), "w") as f:
            f.write(text)

    def stop_server(self):
        # The server's whole group: faketime runs it as a child of its own.
        os.killpg(self.server.pid, signal.SIGTERM)
        self.server.wait()

    def wait_listening(self, port):
        end = time.monotonic() + DEADLINE
        while not listening(port):
            self.assertIsNone(self.server.poll(), self.logged())
            self.assertLess(time.monotonic(), end, f"nothing listens on {port}")
            time.sleep(0.02)

    def logged(self):
        if not self.log.closed:
            self.log.flush()
        with open(self.log.name) as f:
            return f.read()

    def wait_logged(self, text):
        end = time.monotonic() + DEADLINE
        while text not in self.logged():
            self.assertLess(time.monotonic(), end, f"the log never said {text!r}:\n{self.logged()}")
            time.sleep(0.02)

    def read(self, name):
        with open(os.path.join(self.dir, name), "rb") as f:
            return f.read()

    def node_free(self, node):
        with open(os.path.join(self.dir, f"node{node}", "lock"), "a") as f:
            try:
                fcntl.flock(f, fcntl.LOCK_EX | fcntl.LOCK_NB)
                return True
            except BlockingIOError:
                return False

    def wait_calls_ended(self):
        """Every door started has ended (a caller's end closing does that within moments)."""
        end = time.monotonic() + DEADLINE
        for entry in os.listdir(self.dir):
            if entry.startswith("node") and os.path.isdir(os.path.join(self.dir, entry)):
                while not self.node_free(int(entry[4:])):
                    self.assertLess(time.monotonic(), end, f"the door of {entry} never ended:\n{self.logged()}")
                    time.sleep(0.02)

    def raw_call(self, login, port=None, seen_out=None):
        """A connection as a BBS's module makes one, taken to the title (its terminal answers
        the probe); returns the socket. What came is appended to seen_out."""
        s = socket.create_connection(("127.0.0.1", port or self.port))
        s.sendall(handshake(login))
        seen = b""
        end = time.monotonic() + DEADLINE
        while b"Press (" not in seen:
            self.assertLess(time.monotonic(), end, seen)
            s.settimeout(end - time.monotonic())
            data = s.recv(4096)
            self.assertTrue(data, seen)
            if b"\x1b[6n" in data:
                s.sendall(b"\x1b[1;1R")
            seen += data
        if seen_out is not None:
            seen_out.append(seen)
        return s


class MembersPlay(DoorServer):
    def play(self, pane):
        """From the title through one puzzle (one right answer, two mistakes) to the top ten."""
        pane.wait_for_text("The Game of Big & Small Words", DEADLINE)
        pane.send("Enter")
        pane.wait_for_text(MENU_PROMPT.strip(), DEADLINE)
        # The window changes twice; rlogin reports each change. Nothing reaches the prompt but
        # the key typed after them, echoed once.
        for width, height in ((100, 30), (80, 25)):
            pane.resize(width, height)
        pane.send("-l", "x")
        rows = pane.wait_for(lambda r: any(MENU_PROMPT + "x" in line for line in r), DEADLINE, "the echo of x")
        row = next(line for line in rows if MENU_PROMPT in line)
        self.assertEqual(row[row.index(MENU_PROMPT) + len(MENU_PROMPT):].rstrip(), "x", "echoed exactly once")
        self.assertTrue(os.path.exists(os.path.join(self.dir, "spy", "node1.sock")), "tilehunt --spy 1 can watch")
        pane.send("BSpace")
        pane.send("-l", "1")
        pane.send("Enter")
        pane.wait_for_text("Abbreviation", DEADLINE)
        for answer, message in (("rain", "You won 50 points"), ("xyz", "Sorry this is Incorrect!"),
                                ("zzz", "Sorry this is Incorrect!")):
            pane.send("-l", answer)
            pane.send("Enter")
            pane.wait_for_text(message, DEADLINE)
            pane.send("Enter")
            pane.wait_for(lambda r, m=message: not any(m in line for line in r), DEADLINE, "the message erased")
        pane.wait_for_text("You have made the <Two> mistakes allowed!", DEADLINE)
        pane.wait_for_text("Would you like to see the 10 words we had? <N/y>", DEADLINE)
        pane.send("-l", "n")
        pane.send("Enter")
        pane.wait_for_text("Would you like to see the Top Ten List? [Y/n] >", DEADLINE)
        pane.send("-l", "y")
        return pane.wait_for(lambda r: "Tilehunt Top Ten Scores" in r[0], DEADLINE, "the top ten")

    def test_callers_of_each_client_reach_the_top_ten_with_their_board(self):
        clients = (("rlogin", rlogin(self.port, "[TH]ann"), "node 1: ann of board TH", " 1. Ann [TH]"),
                   ("plink", plink(self.port, "thbob"), "node 1: bob of board TH", " 2. Bob [TH]"))
        for name, command, logged, entry in clients:
            with self.subTest(client=name), Pane(command, 80, 25, env={"TERM": "xterm"}) as pane:
                rows = self.play(pane)
                self.assertTrue(any(entry in line for line in rows), "\n".join(rows))
                pane.send("Enter")
                pane.wait_for_text("Thanks for playing TileHunt", DEADLINE)
                self.wait_logged(logged)
                end = time.monotonic() + DEADLINE
                while not self.node_free(1):
                    self.assertLess(time.monotonic(), end, "node 1 stays taken")
                    time.sleep(0.02)
        shared = self.read("Tilhunt.BUL")
        self.assertTrue(shared.startswith(b"Tilhunt.BLT\r\n 50 ,Ann [TH]\r\n 50 ,Bob [TH]\r\n"), shared)
        own = self.read("boards/TH/Tilhunt.BUL")
        self.assertTrue(own.startswith(b"boards/TH/Tilhunt.BLT\r\n 50 ,Ann [TH]\r\n 50 ,Bob [TH]\r\n"), own)
        for bulletin in ("boards/TH/Tilhunt.BLT", "boards/TH/TilhuntG.BLT"):
            self.assertIn(b" 2. Bob [TH]", self.read(bulletin), bulletin)
        self.assertIn(b"The Test Board", self.read("node1/door.cfg"))


    def test_the_boards_charset_and_the_systemd_socket(self):
        # The title's box corner: code page 437 unless the board's line says utf8.
        for login, corner in (("[TH]ann", b"\xc9\xcd"), ("[U8]ann", "\u2554\u2550".encode())):
            with self.subTest(login=login):
                seen = []
                self.raw_call(login, seen_out=seen).close()
                self.assertIn(corner, seen[0])
        # As the systemd units run it: one `--door-call DIR` for each connection.
        activate = shutil.which("systemd-socket-activate")
        if not activate:
            self.skipTest("systemd-socket-activate is not installed")
        port = free_port()
        unit = subprocess.Popen([activate, "--inetd", "-a", "-l", f"127.0.0.1:{port}", BINARY, "--door-call", self.dir],
                                stdout=subprocess.DEVNULL, stderr=self.log, start_new_session=True)
        self.addCleanup(lambda: (unit.terminate(), unit.wait()))
        self.wait_listening(port)
        self.raw_call("[TH]socket", port=port).close()
        self.wait_logged("socket of board TH (The Test Board)")


class Refusals(DoorServer):
    def test_each_refusal_has_its_line_and_a_clean_close(self):
        held = self.raw_call("[ONE]first")  # the one-line board's only line
        self.addCleanup(held.close)
        cases = (("[XX]ann", UNKNOWN, "no member's tag starts"),
                 ("DEMOann", UNKNOWN, "board DEMO does not call from 127.0.0.1"),
                 ("ONEsecond", BUSY, "all 1 of its lines are busy"))
        for login, line, reason in cases:
            with self.subTest(login=login):
                # What the client reads: the zero byte, the line, then the end (FIN, no reset).
                with socket.create_connection(("127.0.0.1", self.port)) as s:
                    s.sendall(handshake(login))
                    got = b""
                    s.settimeout(DEADLINE)
                    while (data := s.recv(4096)):
                        got += data
                    self.assertEqual(got, b"\0" + line.encode() + b"\r\n")
                self.wait_logged(reason)
                with Pane(rlogin(self.port, login), 80, 25, env={"TERM": "xterm"}) as pane:
                    pane.wait_for_text(line, DEADLINE)
                    self.assertEqual(pane.wait_exit(DEADLINE), 0)
        # The file is read for every call: a board added while the server runs is served.
        self.write_members(self.members + "XX 127.0.0.1 1 60 Newcomer BBS\n")
        self.raw_call("[XX]ann").close()
        self.wait_logged("ann of board XX (Newcomer BBS)")


class SilentCaller(DoorServer):
    clock = ["faketime", "-f", "+0 x30"]  # 300 s of the door's are 10 s

    def setUp(self):
        if not shutil.which("faketime"):
            self.skipTest("faketime is not installed")
        super().setUp()

    def test_a_client_that_never_finishes_its_handshake_is_dropped(self):
        with socket.create_connection(("127.0.0.1", self.port)) as s:
            s.sendall(b"\0\0[TH]ann")  # and no more
            s.settimeout(DEADLINE)
            got = b""
            while (data := s.recv(4096)):
                got += data
        self.assertEqual(got, b"\0" + UNKNOWN.encode() + b"\r\n")
        self.wait_logged("no whole handshake within 10 s")

    def test_a_silent_caller_ends_at_the_inactivity_limit_and_frees_the_node(self):
        s = self.raw_call("[TH]quiet")
        self.addCleanup(s.close)
        self.assertFalse(self.node_free(1))
        seen = b""
        s.settimeout(DEADLINE)
        while (data := s.recv(4096)):
            seen += data
        self.assertIn(b"Keyboard timeout after 5.0 minutes . . .", seen)
        end = time.monotonic() + DEADLINE
        while not self.node_free(1):
            self.assertLess(time.monotonic(), end, "node 1 stays taken")
            time.sleep(0.02)


class TunnelledMember(DoorServer):
    def setUp(self):
        for tool in ("/usr/sbin/sshd", "ssh", "ssh-keygen"):
            if not shutil.which(tool):
                self.skipTest(f"{tool} is not installed")
        self.tunnel_port = free_port()
        self.members = f"TH 127.0.0.1/32 4 60 The Test Board\nTUN 127.0.0.1 1 60 Far Away BBS port={self.tunnel_port}\n"
        super().setUp()
        self.wait_listening(self.tunnel_port)
        keys = os.path.join(self.dir, "ssh")
        os.makedirs(keys)
        for key in ("host", "board"):
            subprocess.run(["ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", os.path.join(keys, key)], check=True)
        shutil.copy(os.path.join(keys, "board.pub"), os.path.join(keys, "authorized_keys"))
        os.makedirs("/run/sshd", exist_ok=True)  # sshd's own empty directory
        self.ssh_port = free_port()
        config = os.path.join(keys, "sshd_config")
        with open(config, "w") as f:
            f.write(f"Port {self.ssh_port}\nListenAddress 127.0.0.1\nHostKey {keys}/host\nPidFile {keys}/sshd.pid\n"
                    f"AuthorizedKeysFile {keys}/authorized_keys\nStrictModes no\nUsePAM no\n"
                    "PasswordAuthentication no\nKbdInteractiveAuthentication no\n"
                    # The README's Match block, for the user the test runs as.
                    f"Match User {getpass.getuser()}\n"
                    "    AuthenticationMethods publickey\n    AllowTcpForwarding local\n"
                    f"    PermitOpen 127.0.0.1:{self.tunnel_port}\n    PermitTTY no\n"
                    "    ForceCommand /usr/sbin/nologin\n    X11Forwarding no\n    AllowAgentForwarding no\n"
                    "    AllowStreamLocalForwarding no\n    PermitTunnel no\n    GatewayPorts no\n")
        sshd = subprocess.Popen(["/usr/sbin/sshd", "-D", "-e", "-f", config], stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL, start_new_session=True)
        self.addCleanup(lambda: (sshd.terminate(), sshd.wait()))
        self.wait_listening(self.ssh_port)
        self.board_key = os.path.join(keys, "board")

    def forward(self, to_port):
        """The board's ssh -N -L, as the README gives it; the local end of the tunnel."""
        local = free_port()
        ssh = subprocess.Popen(["ssh", "-N", "-L", f"{local}:127.0.0.1:{to_port}", "-i", self.board_key,
                                "-p", str(self.ssh_port), "-o", "StrictHostKeyChecking=no",
                                "-o", "UserKnownHostsFile=/dev/null", "-o", "BatchMode=yes",
                                "-o", "ExitOnForwardFailure=yes", f"{getpass.getuser()}@127.0.0.1"],
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
        self.addCleanup(lambda: (ssh.terminate(), ssh.wait()))
        end = time.monotonic() + DEADLINE
        while not listening(local):
            self.assertIsNone(ssh.poll(), "ssh ended")
            self.assertLess(time.monotonic(), end, "the tunnel never listened")
            time.sleep(0.02)
        return local

    def test_the_boards_port_decides_the_board(self):
        local = self.forward(self.tunnel_port)
        # Another board's tag in the login is only a name here: the port is TUN's.
        with Pane(rlogin(local, "[TH]carol"), 80, 25, env={"TERM": "xterm"}) as pane:
            pane.wait_for_text("The Game of Big & Small Words", DEADLINE)
            self.wait_logged("node 1: [TH]carol of board TUN (Far Away BBS)")
        # The board's key opens its own port only: sshd refuses to forward to the server's.
        other = self.forward(self.port)
        with socket.create_connection(("127.0.0.1", other)) as s:
            s.settimeout(DEADLINE)
            try:
                s.sendall(handshake("[TH]mallory"))
                got = s.recv(4096)
            except ConnectionResetError:  # ssh drops the refused channel's connection
                got = b""
            self.assertEqual(got, b"", "no zero byte: the connection never reached the server")
        self.assertNotIn("mallory", self.logged())


if __name__ == "__main__":
    unittest.main(verbosity=2)
