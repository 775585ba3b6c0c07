"""The installed package's services as a first caller meets them, run by test_debian_package.sh
once the package is installed: the shipped telnet units under systemd-socket-activate and a
real telnet client to the menu; the door server's units and a member board's call to the title; the shipped web unit and its page in chromium to the title; a
German puzzle from the installed file, played on the local screen. Each command is the one
the unit file says, run as the unit's user; only the port is one of the test's own."""

import os
import shlex
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import (DEADLINE, MENU_PROMPT, Browser, Pane, chromium, free_port,  # noqa: E402
                     leave_through_menu, listening)

UNITS = "/lib/systemd/system"
SHARE = "/usr/share/tilehunt"
HOME = "/var/games/tilehunt"


def unit(name):
    """The unit file's settings: name -> list of values, in order."""
    settings = {}
    with open(os.path.join(UNITS, name), encoding="utf-8") as f:
        for line in f:
            line = line.strip()
            if line and not line.startswith(("#", "[")) and "=" in line:
                key, value = line.split("=", 1)
                settings.setdefault(key, []).append(value)
    return settings


def as_user(service):
    """The unit's command, run as its user with its environment."""
    user = service["User"][0]
    environment = [f"{pair}" for pair in service.get("Environment", [])]
    return ["setpriv", f"--reuid={user}", f"--regid={user}", "--init-groups", "env", *environment,
            *shlex.split(service["ExecStart"][0])]


class InstalledServices(unittest.TestCase):
    def start(self, command):
        process = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, cwd="/",
                                   start_new_session=True)

        def stop():
            os.killpg(process.pid, 15)
            process.wait(timeout=10)
            process.stderr.close()
        self.addCleanup(stop)
        return process

    def wait_listening(self, process, port):
        deadline = time.monotonic() + DEADLINE
        while not listening(port):
            self.assertIsNone(process.poll(), process.stderr.read().decode() if process.poll() is not None else "")
            self.assertLess(time.monotonic(), deadline, "nothing listens")
            time.sleep(0.05)

    def test_telnet_socket_unit_answers_a_caller(self):
        socket_unit, service = unit("tilehunt.socket"), unit("tilehunt@.service")
        self.assertEqual(socket_unit["Accept"], ["yes"])
        self.assertEqual(service["StandardInput"], ["socket"])
        port = free_port()  # the unit's ListenStream (23) is the machine's
        process = self.start(["systemd-socket-activate", "--inetd", "-a", "-l", f"127.0.0.1:{port}",
                              *as_user(service)])
        self.wait_listening(process, port)
        with Pane(f"telnet 127.0.0.1 {port}", 80, 25, env={"TERM": "xterm"}) as caller:
            caller.wait_for_text("Your name (ENTER for GUEST CALLER):", DEADLINE)
            caller.send("-l", "Ann")
            caller.send("Enter")
            caller.wait_for_text("Press (ENTER) to Continue", DEADLINE)
            caller.send("Enter")
            caller.wait_for_text(MENU_PROMPT, DEADLINE)
            leave_through_menu(self, caller, "BSpace")
        self.assertFalse(os.path.exists(os.path.join(HOME, "GHOUSE.ERR")), "the call logged an error")

    def test_door_server_units_answer_a_member_board(self):
        socket_unit, service = unit("tilehunt-door-server.socket"), unit("tilehunt-door-server@.service")
        self.assertEqual(socket_unit["Accept"], ["yes"])
        self.assertEqual(service["StandardInput"], ["socket"])
        directory = shlex.split(service["ExecStart"][0])[-1]
        # The guide's set-up: the directory and one board, as the door server's user.
        subprocess.run(["install", "-d", "-o", "tilehunt", "-g", "tilehunt", directory], check=True)
        self.addCleanup(shutil.rmtree, directory)  # the purge check finds only the scores
        subprocess.run(["setpriv", "--reuid=tilehunt", "--regid=tilehunt", "--init-groups", "sh", "-c",
                        f"printf 'TH 127.0.0.1/32 4 60 The Test Board\\n' >{directory}/members.cfg"], check=True)
        port = free_port()  # the unit's ListenStream (5513) may be taken on this machine
        process = self.start(["systemd-socket-activate", "--inetd", "-a", "-l", f"127.0.0.1:{port}",
                              *as_user(service)])
        self.wait_listening(process, port)
        with socket.create_connection(("127.0.0.1", port), timeout=DEADLINE) as s:
            s.sendall(b"\0ann\0[TH]ann\0ansi/38400\0")  # as a BBS's door-server module sends it
            seen = b""
            while b"The Game of Big & Small Words" not in seen:
                data = s.recv(4096)
                self.assertTrue(data, seen)
                if b"\x1b[6n" in data:
                    s.sendall(b"\x1b[1;1R")  # the caller's terminal answers the probe
                seen += data
            self.assertTrue(seen.startswith(b"\0"), "the protocol's zero byte first")

    def test_web_unit_serves_the_page(self):
        executable = chromium()
        if not executable:
            self.skipTest("no chromium to drive")
        port = free_port()  # the unit serves 8080, which may be taken on this machine
        process = self.start([*as_user(unit("tilehunt-web.service")), "--port", str(port)])
        self.wait_listening(process, port)
        profile = tempfile.TemporaryDirectory()
        self.addCleanup(profile.cleanup)
        browser = Browser(profile.name, executable)
        self.addCleanup(browser.close)
        browser("open", tab=1, url=f"http://127.0.0.1:{port}/")
        browser.wait_until(1, "document.body.dataset.topTen === 'shown'", "the top ten on the page")
        browser("type", tab=1, selector="#name", text="Bea")
        browser("click", tab=1, selector="#play")
        browser.wait_for_text(1, "Welcome to TileHunt")

    def test_a_german_puzzle_from_the_installed_file(self):
        with open(os.path.join(SHARE, "worddata-de.dat"), "rb") as f:
            data = f.read()
        records = [data[i:i + 75].decode("cp437") for i in range(0, len(data) - 74, 75)]
        puzzles = {r[:25].strip(): [r[25 + 5 * k:30 + 5 * k].strip() for k in range(10)] for r in records}
        door = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, door)
        shutil.copy(os.path.join(SHARE, "worddata-de.dat"), os.path.join(door, "worddata.dat"))
        subprocess.run(["chown", "-R", "tilehunt:tilehunt", door], check=True)
        command = "setpriv --reuid=tilehunt --regid=tilehunt --init-groups /usr/games/tilehunt LOCAL"
        with Pane(command, 80, 25, env={"TERM": "xterm", "GATEHOUSE_HOME": door, "LANG": "C.UTF-8"}) as pane:
            pane.wait_for_text("Welcome to TileHunt", DEADLINE)
            pane.send("Enter")
            pane.wait_for_text("Please Make Your Selection?", DEADLINE)
            pane.send("-l", "1")
            pane.send("Enter")
            rows = pane.wait_for_text("Small Words are?<Q=Quit>", DEADLINE)
            big = rows[9].split("-->")[-1].strip(" ║")  # row 10, inside its frame
            self.assertTrue(big in puzzles, "the big word is not one of the German file's:\n" + "\n".join(rows))
            small = next(w for w in puzzles[big] if w.isascii())
            pane.send("-l", small.lower())
            pane.send("Enter")
            pane.wait_for_text("You won 50 points", DEADLINE)


if __name__ == "__main__":
    unittest.main(verbosity=2)
