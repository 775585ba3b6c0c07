"""The install guide's set-up recipes run literally, line by line, on a tree that `cmake --install`
staged: the BBS's door directory (user, directory, puzzles, configuration, modes, a first
local game as the door's user), puzzles in another language, and the telnet service's
directory. Only what cannot be done to this machine is mapped: /home/bbs, /var/games and
/usr/local move into a temporary directory, the users bbs and tilehunt become nobody, and sudo
goes (sudo -u becomes setpriv). Needs root.

With TILEHUNT_GUIDE naming the installed package's README.Debian and TILEHUNT_INSTALLED=1
(test_debian_package.sh runs it so), that guide's recipes run on the installed package
instead: nothing is staged and /usr stays as it is."""

import gzip
import os
import re
import shutil
import stat
import subprocess
import tempfile
import unittest

SOURCE = os.environ.get("TILEHUNT_SOURCE", os.getcwd())
BUILD = os.environ.get("TILEHUNT_BUILD", os.path.join(SOURCE, "build"))
GUIDE = os.environ.get("TILEHUNT_GUIDE") or os.path.join(SOURCE, "docs", "install.md")
INSTALLED = os.environ.get("TILEHUNT_INSTALLED") == "1"
SUDO_PATH = "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin"
# A whole game typed in: title, play, two wrong answers, no words shown, no top ten.
GAME = b"\r1\rzzz\r\rzzz\r\rn\rn"


def recipe(name):
    """The lines of the sh block that follows '<!-- recipe: NAME -->' in the guide."""
    with (gzip.open if GUIDE.endswith(".gz") else open)(GUIDE, "rt", encoding="utf-8") as f:
        text = f.read()
    found = re.search(r"<!-- recipe: " + re.escape(name) + r" -->\n```sh\n(.*?)```", text, re.S)
    if not found:
        raise AssertionError(f"{GUIDE} has no recipe {name}")
    return [line for line in found.group(1).splitlines() if line.strip() and not line.startswith("#")]


class Recipes(unittest.TestCase):
    def setUp(self):
        if os.geteuid() != 0:
            self.skipTest("the recipes make files for another user: run as root")
        for tool in ("setpriv", "install", "cmake"):
            if not shutil.which(tool):
                self.skipTest(f"{tool} is not installed")
        self.work = tempfile.mkdtemp()
        os.chmod(self.work, 0o755)  # the door's user must reach the directories inside
        self.addCleanup(shutil.rmtree, self.work)
        self.stage = os.path.join(self.work, "stage")
        if not INSTALLED:
            subprocess.run(["cmake", "--install", BUILD, "--prefix", "/usr/local"], check=True,
                           env=dict(os.environ, DESTDIR=self.stage), stdout=subprocess.DEVNULL)
        self.group = subprocess.run(["id", "-gn", "nobody"], capture_output=True, text=True, check=True).stdout.strip()

    def mapped(self, line):
        if line.startswith("sudo adduser"):
            return None  # the user is nobody here
        line = re.sub(r"^sudo -u (bbs|tilehunt) ", "setpriv --reuid=nobody --regid=nobody --clear-groups ", line)
        line = re.sub(r"^sudo ", "", line)
        line = re.sub(r"-o (bbs|tilehunt) -g (bbs|tilehunt)", f"-o nobody -g {self.group}", line)
        line = line.replace("/home/bbs", self.work + "/home/bbs")
        line = line.replace("/var/games", self.work + "/var/games")
        if not INSTALLED:
            line = line.replace("/usr/local/", self.stage + "/usr/local/")
        return line.replace("--regid=nobody", "--regid=" + self.group)

    def run_recipe(self, name):
        lines = [m for m in map(self.mapped, recipe(name)) if m is not None]
        # sudo runs the installed package's commands with its secure_path, which has no /usr/games.
        path = SUDO_PATH if INSTALLED else self.stage + "/usr/local/bin:" + os.environ["PATH"]
        env = dict(os.environ, PATH=path)
        env.pop("GATEHOUSE_HOME", None)
        for line in lines:
            with self.subTest(line=line):
                run = subprocess.run(["bash", "-euo", "pipefail", "-c", line], input=GAME, env=env, cwd="/",
                                     capture_output=True, timeout=60)
                self.assertEqual(run.returncode, 0, run.stderr.decode(errors="replace"))

    def assert_owned(self, path, mode):
        info = os.stat(path)
        self.assertEqual((info.st_uid, stat.S_IMODE(info.st_mode)), (nobody_uid(), mode), path)

    def test_bbs_door_directory(self):
        self.run_recipe("bbs-setup")
        door = os.path.join(self.work, "home/bbs/doors/tilehunt")
        self.assert_owned(door, 0o755)
        if not INSTALLED:  # the package's door plays its bundled puzzles without a copy
            self.assert_owned(os.path.join(door, "worddata.dat"), 0o644)
        self.assert_owned(os.path.join(door, "node1.cfg"), 0o644)
        # The first game ran as the door's user, on those puzzles, with no error.
        self.assertFalse(os.path.exists(os.path.join(door, "GHOUSE.ERR")), "the first game logged an error")
        for name in ("Tilhunt.BUL", "Tilhunt.BLT", "TilhuntG.BLT", "Tilhunt.LCK"):
            self.assertEqual(os.stat(os.path.join(door, name)).st_uid, nobody_uid(), name)
        self.assert_owned(os.path.join(door, "spy"), 0o700)

    def test_other_languages(self):
        self.run_recipe("bbs-setup")
        self.run_recipe("other-languages")
        puzzles = os.path.join(self.work, "home/bbs/doors/tilehunt/worddata.dat")
        self.assert_owned(puzzles, 0o644)
        with open(puzzles, "rb") as f, open(os.path.join(SOURCE, "data", "worddata-de.dat"), "rb") as german:
            self.assertEqual(f.read(), german.read(), "the German puzzles are the door's puzzles")

    def test_telnet_service_directory(self):
        if INSTALLED:
            self.skipTest("the package makes the telnet service's user, directory and configuration")
        self.run_recipe("telnet-setup")
        door = os.path.join(self.work, "var/games/tilehunt")
        self.assert_owned(door, 0o755)
        with open(os.path.join(self.stage, "usr/local/etc/tilehunt/telnet.cfg"), "rb") as f:
            first = f.read().splitlines()[0]
        # telnet-node serves DIR/node<N>: the installed configuration names that directory's nodes.
        self.assertEqual(first, b"/var/games/tilehunt/node%PCBNODE%/DOOR.SYS")


def nobody_uid():
    return int(subprocess.run(["id", "-u", "nobody"], capture_output=True, text=True, check=True).stdout)


if __name__ == "__main__":
    unittest.main(verbosity=2)
