"""The web page on every kind of link, in Debian's chromium: each way a call can end is said in
its own words, with its next step, and the node is free afterwards; a phone's screen; a 56k
line; and the web node's own gate (Origin, calls from one address). A stalled or cut link
is made by a relay of the test's own between the browser and the web node.

Skipped, saying so, only where no chromium can be found (TILEHUNT_CHROMIUM names one)."""

import os
import socket
import sys
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import DEADLINE, MENU, PLAY, SCREENSHOTS, WebNodeFixture, node_free, read_lines  # noqa: E402

LINE_56K = {"down": 56000 // 8, "up": 33600 // 8, "latency": 150}


class Relay:
    """A TCP relay from a port of its own to the web node: passes bytes, holds them (a stalled
    link: nothing goes either way, nothing is closed) or cuts every connection at once. With
    plain_http it is a proxy that passes no WebSocket upgrade: the Upgrade and Connection
    headers of every request are left out."""

    def __init__(self, target_port, plain_http=False):
        self.target = target_port
        self.plain_http = plain_http
        self.listener = socket.create_server(("127.0.0.1", 0))
        self.port = self.listener.getsockname()[1]
        self.flowing = threading.Event()
        self.flowing.set()
        self.pairs = []
        self.lock = threading.Lock()
        threading.Thread(target=self.accept, daemon=True).start()

    def accept(self):
        while True:
            try:
                client, _ = self.listener.accept()
            except OSError:
                return
            try:
                server = socket.create_connection(("127.0.0.1", self.target))
            except OSError:  # the web node is gone: so is this connection
                client.close()
                continue
            with self.lock:
                self.pairs.append((client, server))
            for a, b, requests in ((client, server, self.plain_http), (server, client, False)):
                threading.Thread(target=self.pump, args=(a, b, requests), daemon=True).start()

    def pump(self, source, sink, requests=False):
        while True:
            self.flowing.wait()
            try:
                data = source.recv(65536)
                if not data:
                    break
                if requests:
                    data = b"".join(line for line in data.splitlines(keepends=True)
                                    if not line.lower().startswith((b"upgrade:", b"connection:")))
                self.flowing.wait()
                sink.sendall(data)
            except OSError:
                break
        for s in (source, sink):
            try:
                s.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass

    def stall(self):
        self.flowing.clear()

    def cut(self):
        """Resets every connection: the browser sees its server side gone."""
        with self.lock:
            pairs, self.pairs = self.pairs, []
        for pair in pairs:
            for s in pair:
                s.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, b"\x01\x00\x00\x00\x00\x00\x00\x00")
                s.close()

    def close(self):
        self.flowing.set()
        self.listener.close()
        self.cut()


class WebLinks(WebNodeFixture, unittest.TestCase):
    def relayed(self, plain_http=False):
        """The web node behind a relay; the browser talks to the relay."""
        relay = Relay(self.port, plain_http)
        self.addCleanup(relay.close)
        self.url = f"http://127.0.0.1:{relay.port}/"
        return relay

    def at_the_menu(self, tab, name="Ann"):
        self.start_call(tab, name)
        self.browser("press", tab=tab, key="Enter")
        self.browser.wait_for_text(tab, MENU)

    def node_freed(self, number=1):
        deadline = time.monotonic() + DEADLINE
        while not node_free(self.path(f"node{number}", "lock")):
            self.assertLess(time.monotonic(), deadline, f"node {number} is still taken")
            time.sleep(0.05)

    def check_link_case(self, happen, state, words):
        self.serve()
        relay = self.relayed()
        b = self.browser
        self.at_the_menu(1)
        happen(self, relay)
        self.assertIn(words, self.call_state(1, state))
        self.assertTrue(b("evaluate", tab=1, expression="!document.getElementById('next').hidden"),
                        "a next step is offered")
        if state != "ended":
            self.assertFalse(any(row.strip() for row in b("rows", tab=1)), "a ghost of the failed call's screen")
        self.node_freed()
        # The top ten after the call: the list, or that it cannot be had; never "no scores yet"
        # for a list that did not come.
        shown = "missing" if state in ("gone", "stopped") else "shown"
        b.wait_until(1, f"document.body.dataset.topTen === '{shown}'", f"the top ten {shown}")
        self.assertEqual(b("evaluate", tab=1, expression="document.getElementById('top-problem').hidden"),
                         shown == "shown")
        if shown == "missing":
            self.assertTrue(b("evaluate", tab=1, expression="document.getElementById('top-empty').hidden"))

    def test_the_server_down_before_the_call(self):
        self.serve()
        b = self.browser
        b("open", tab=1, url=self.url)
        b.wait_until(1, "document.body.dataset.topTen === 'shown'", "the top ten on the page")
        self.stop_service(9)
        b("click", tab=1, selector="#play")
        self.assertIn("The TileHunt server cannot be reached. Please try again later.",
                      self.call_state(1, "unreachable"))
        self.assertEqual(b("evaluate", tab=1, expression="document.title"), "TileHunt: server not reachable")
        b.wait_until(1, "document.body.dataset.topTen === 'missing'", "the top ten said missing")
        self.assertTrue(b("evaluate", tab=1, expression="document.getElementById('top-empty').hidden"))

    def test_a_proxy_that_passes_no_websocket_upgrade(self):
        self.serve()
        self.relayed(plain_http=True)
        b = self.browser
        b("open", tab=1, url=self.url)
        # The top ten comes over a link of its own too: it is said to be missing.
        b.wait_until(1, "document.body.dataset.topTen === 'missing'", "the top ten said missing")
        b("click", tab=1, selector="#play")
        self.assertIn("the proxy may not pass WebSocket upgrades", self.call_state(1, "noLink"))
        self.assertEqual(b("evaluate", tab=1, expression="document.title"), "TileHunt: no link to the game")

    def test_all_nodes_busy_shows_the_doors_own_line(self):
        self.serve(nodes=1)
        b = self.browser
        self.start_call(1, "Ann")
        b("open", tab=2, url=self.url)
        b.wait_until(2, "document.body.dataset.ready === 'yes'", "the page ready")
        b("click", tab=2, selector="#play")
        said = self.call_state(2, "busy")
        self.assertIn("All 1 lines are busy. Please call again later.", said)
        # Readable: the line in full white on the status bar, not dimmed under a cover.
        colour = b("evaluate", tab=2, expression="getComputedStyle(document.getElementById('status-lines')).color")
        self.assertEqual(colour, "rgb(255, 255, 255)")
        self.assertEqual(b("evaluate", tab=2, expression="document.getElementById('next').textContent"), "Try again")
        self.assertEqual(b("evaluate", tab=2, expression="document.title"), "TileHunt: busy")
        b.wait_for_text(1, "Press (ENTER) to Continue")  # the caller on the node plays on

    def test_keys_elsewhere_the_cover_f6_and_the_screen_reader(self):
        self.serve()
        b = self.browser
        self.at_the_menu(1)
        cover = "!document.getElementById('cover').hidden"
        self.assertFalse(b("evaluate", tab=1, expression=cover), "no cover while the terminal has the keys")
        b("click", tab=1, selector="#how")
        b.wait_until(1, cover, "the cover once the keys go elsewhere")
        self.assertEqual(b("evaluate", tab=1, expression="document.getElementById('cover').textContent"),
                         "Click here to type")
        b("click", tab=1, selector="#cover")
        b.wait_until(1, "!(" + cover + ")", "the cover gone with the keys back")
        b("type", tab=1, text="2")
        b("press", tab=1, key="Enter")
        b.wait_for_text(1, "Press (ENTER) to Continue")  # the rules: the keys reached the door
        # F6 leaves the terminal for the page.
        b("press", tab=1, key="F6")
        self.assertEqual(b("evaluate", tab=1, expression="document.activeElement.id"), "reader")
        # The screen-reader mode puts the screen's text where assistive software reads it.
        self.assertFalse(b("evaluate", tab=1, expression="!!document.querySelector('.xterm-accessibility-tree')"))
        b("click", tab=1, selector="#reader")
        b.wait_until(1, "(document.querySelector('.xterm-accessibility-tree') || {}).textContent?.includes('Continue')",
                     "the screen's text in the accessibility tree")

    def test_a_56k_line_and_an_early_enter(self):
        self.serve()
        b = self.browser
        opened = time.monotonic()
        b("open", tab=1, url=self.url, line=LINE_56K, wait=False)
        b("type", tab=1, selector="#name", text="Slow Sam")
        b("press", tab=1, key="Enter")  # before the scripts are there
        deadline = time.monotonic() + 90
        while not b("evaluate", tab=1, expression="document.body.dataset.ready === 'yes'"):
            self.assertLess(time.monotonic(), deadline, "the page never got ready on a 56k line")
            time.sleep(0.2)
        print(f"56k line: page ready to play after {time.monotonic() - opened:.1f} s", file=sys.stderr)
        self.assertEqual(b("evaluate", tab=1, expression="location.search"), "", "the page was not reloaded")
        self.assertEqual(b("evaluate", tab=1, expression="document.getElementById('name').value"), "Slow Sam")
        b.wait_for_text(1, "Welcome to TileHunt")  # the early Enter, kept
        self.assertEqual(read_lines(self.path("node1", "DOOR.SYS"))[9], b"Slow Sam")

    def test_a_phone_held_upright(self):
        self.serve()
        b = self.browser
        b("open", tab=1, url=self.url, width=390, height=844, mobile=True)
        b.wait_until(1, "document.body.dataset.ready === 'yes'", "the page ready")
        b("tap", tab=1, selector="#play")
        b.wait_for_text(1, "Welcome to TileHunt")
        self.assertGreaterEqual(b("evaluate", tab=1, expression="window.tilehunt.fontSize()"), 12)
        self.assertLessEqual(b("evaluate", tab=1, expression="document.documentElement.scrollWidth"), 390,
                             "the page scrolls sideways")
        # The game's keys on the screen, and the soft keyboard for a word.
        b("tap", tab=1, selector="#key-enter")
        b.wait_for_text(1, MENU)
        b("tap", tab=1, selector="#keys button[data-key='1']")
        b("tap", tab=1, selector="#key-enter")
        b.wait_for_text(1, PLAY)
        b("tap", tab=1, selector="#type-key")
        b("type", tab=1, text="rain")
        b("tap", tab=1, selector="#key-enter")
        b.wait_for(1, lambda r: "You won 50 points" in r[20], "the hit")
        b("screenshot", tab=1, path=os.path.join(SCREENSHOTS, "web-phone.png"))


def quit_the_game(test, relay):
    test.browser("type", tab=1, text="q")
    test.browser("press", tab=1, key="Enter")
    test.browser.wait_for_text(1, "Would you like to see the Top Ten List? [Y/n] >")
    test.browser("type", tab=1, text="n")


# How the call ends, the state the page must reach, and the words it must show.
LINK_CASES = {
    "normal_end": (quit_the_game, "ended", "The call has ended."),
    "server_killed": (lambda test, relay: test.stop_service(9), "gone", "the server cannot be reached now"),
    "server_stopped_by_the_sysop": (lambda test, relay: test.stop_service(15), "stopped",
                                    "The TileHunt server has stopped."),
    "socket_cut_from_the_server_side": (lambda test, relay: relay.cut(), "lost", "The link to the game was lost."),
    "offline_longer_than_the_heartbeat": (lambda test, relay: relay.stall(), "lost", "The link to the game was lost."),
}
for _name, _case in LINK_CASES.items():
    setattr(WebLinks, f"test_link_{_name}", lambda self, case=_case: self.check_link_case(*case))


class WebGate(WebNodeFixture, unittest.TestCase):
    """The web node's gate, spoken to as a program would (no browser needed)."""

    def handshake(self, origin=None):
        s = socket.create_connection(("127.0.0.1", self.port))
        s.settimeout(DEADLINE)
        head = (f"GET /?name=Gate HTTP/1.1\r\nHost: 127.0.0.1:{self.port}\r\nUpgrade: websocket\r\n"
                "Connection: Upgrade\r\nSec-WebSocket-Version: 13\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n")
        if origin:
            head += f"Origin: {origin}\r\n"
        s.sendall((head + "\r\n").encode())
        answer = b""
        while b"\r\n\r\n" not in answer:
            chunk = s.recv(4096)
            if not chunk:
                break
            answer += chunk
        head, _, self.rest = answer.partition(b"\r\n\r\n")
        return s, head

    def heard(self, s):
        """The first bytes after the head."""
        said = self.rest
        while not said:
            chunk = s.recv(4096)
            if not chunk:
                break
            said += chunk
        return said

    def test_origins_and_calls_from_one_address(self):
        self.serve(browser=False, TILEHUNT_WEB_CALLS_PER_ADDRESS="2", TILEHUNT_WEB_ORIGINS="bbs.example:8443")
        cases = [
            ("the page's own host", f"http://127.0.0.1:{self.port}", b"101"),
            ("the sysop's proxy", "https://bbs.example:8443", b"101"),
            ("a page elsewhere", "https://evil.example", b"403"),
            ("the proxy's host on another port", "https://bbs.example", b"403"),
        ]
        for name, origin, status in cases:
            with self.subTest(name):
                s, answer = self.handshake(origin)
                self.assertEqual(answer.split(b" ")[1], status, answer)
                if status == b"101":
                    self.assertTrue(self.heard(s), "the door's screen")  # a call on node 1
                    s.close()
                    self.node_gone_free()
                else:
                    s.close()

        # Two calls from one address are taken; the third is told why it is not, in words.
        held = [self.handshake()[0] for _ in range(2)]
        s, answer = self.handshake()
        self.assertIn(b"101", answer.split(b"\r\n")[0])
        said = self.rest
        while True:
            chunk = s.recv(4096)
            if not chunk:
                break
            said += chunk
        self.assertIn(b"Too many calls from your address at once.", said)
        self.assertIn(b"\x88", said, "a close frame follows")
        for h in held + [s]:
            h.close()

    def node_gone_free(self):
        deadline = time.monotonic() + DEADLINE
        while not node_free(self.path("node1", "lock")):
            self.assertLess(time.monotonic(), deadline, "the node stays taken after the socket closed")
            time.sleep(0.05)

    def test_the_page_is_served_compressed_and_cached_and_nothing_else(self):
        self.serve(browser=False)
        s = socket.create_connection(("127.0.0.1", self.port))
        s.settimeout(DEADLINE)

        def get(path, encoding="gzip"):
            s.sendall(f"GET {path} HTTP/1.1\r\nHost: x\r\nAccept-Encoding: {encoding}\r\n\r\n".encode())
            data = b""
            while b"\r\n\r\n" not in data:
                data += s.recv(65536)
            head, body = data.split(b"\r\n\r\n", 1)
            length = int([h for h in head.split(b"\r\n") if h.lower().startswith(b"content-length:")][0].split(b":")[1])
            while len(body) < length:
                body += s.recv(65536)
            return head.decode(), body

        head, html = get("/", "identity")
        self.assertIn("Cache-Control: no-cache", head)
        scripts = [part.split('"')[0] for part in html.decode().split('src="')[1:]]
        self.assertTrue(scripts and all(len(name.split(".")[-2]) == 10 for name in scripts), scripts)
        for name in scripts:
            head, body = get("/" + name)
            self.assertIn("200 OK", head)
            self.assertIn("immutable", head)
            self.assertTrue("Content-Encoding: gzip" in head or len(body) < 2000, (name, head))
        for path in ("/node_modules/", "/tilehunt.js", "/../README.md", "/web.cfg"):
            self.assertIn("404", get(path)[0].split("\r\n")[0], path)
        s.close()


if __name__ == "__main__":
    unittest.main(verbosity=2)
