"""The README's nginx block in front of the web node, as written there (only the web node's
port is the test's own): Debian's nginx serves it on a loopback port, and chromium plays to
the title through it under /tilehunt/. Without the block's two upgrade lines the page still
comes, and says that the proxy may not pass WebSocket upgrades.

Skipped, saying so, where no chromium or nginx is installed."""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import DEADLINE, SOURCE, WebNodeFixture, free_port, listening  # noqa: E402

NGINX = shutil.which("nginx") or "/usr/sbin/nginx"


def readme_block():
    """The README's nginx location block."""
    with open(os.path.join(SOURCE, "README.md"), encoding="utf-8") as f:
        found = re.search(r"```nginx\n(.*?)```", f.read(), re.S)
    if not found:
        raise AssertionError("the README has no nginx block")
    return found.group(1)


class ReverseProxy(WebNodeFixture, unittest.TestCase):
    def setUp(self):
        super().setUp()
        if not os.access(NGINX, os.X_OK):
            self.skipTest("nginx is not installed (scripts/setup installs nginx-light)")

    def proxy(self, block):
        """nginx on a free loopback port with the location block; the browser goes through it."""
        block = block.replace("127.0.0.1:8080", f"127.0.0.1:{self.port}")
        self.assertIn(f"proxy_pass http://127.0.0.1:{self.port}/;", block)
        root = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, root, True)
        port = free_port()
        temp = " ".join(f"{kind}_temp_path {root}/{kind};" for kind in ("client_body", "proxy", "fastcgi",
                                                                        "uwsgi", "scgi"))
        with open(os.path.join(root, "nginx.conf"), "w") as f:
            f.write(f"daemon off;\nmaster_process off;\npid {root}/nginx.pid;\nerror_log {root}/error.log;\n"
                    f"events {{}}\nhttp {{\n  access_log off;\n  {temp}\n"
                    f"  server {{\n    listen 127.0.0.1:{port};\n{block}\n  }}\n}}\n")
        nginx = subprocess.Popen([NGINX, "-p", root, "-c", f"{root}/nginx.conf"], stdout=subprocess.DEVNULL,
                                 stderr=subprocess.PIPE)

        def stop():
            nginx.terminate()
            nginx.wait(timeout=DEADLINE)
            nginx.stderr.close()
        self.addCleanup(stop)
        deadline = time.monotonic() + DEADLINE
        while not listening(port):
            self.assertIsNone(nginx.poll(), nginx.stderr.read().decode() if nginx.poll() is not None else "")
            self.assertLess(time.monotonic(), deadline, "nginx does not listen")
            time.sleep(0.05)
        self.url = f"http://127.0.0.1:{port}/tilehunt/"

    def test_the_readme_block_carries_a_call(self):
        self.serve()
        self.proxy(readme_block())
        self.start_call(1, "Ann")

    def test_a_block_without_the_upgrade_lines_is_named_on_the_page(self):
        self.serve()
        block = "".join(line for line in readme_block().splitlines(keepends=True)
                        if "Upgrade" not in line and "Connection" not in line)
        self.proxy(block)
        b = self.browser
        b("open", tab=1, url=self.url)
        b.wait_until(1, "document.body.dataset.topTen === 'missing'", "the top ten said missing")
        b("click", tab=1, selector="#play")
        self.assertIn("the proxy may not pass WebSocket upgrades", self.call_state(1, "noLink"))


if __name__ == "__main__":
    unittest.main(verbosity=2)
