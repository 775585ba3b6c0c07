#!/usr/bin/env bash
# The Debian package as a sysop meets it: `dpkg-buildpackage -us -uc -b` on a copy of the
# tree (as a clone has it after scripts/setup: with web/node_modules), lintian without errors
# or warnings, then installed on this machine: one local game played as the tilehunt user in
# /var/games/tilehunt; the shipped telnet and web units answer a first caller with nothing
# copied by hand, and a German puzzle plays from the installed file (package_services.py);
# every recipe of README.Debian runs as written (test_readme_recipes.py on the installed system);
# then purged: nothing of the package is left but the scores the games wrote (the sysop's
# data). It installs into the real system, so it runs
# only as root, never over a tilehunt package that was there before, and one run at a time.
set -euo pipefail

SOURCE="${TILEHUNT_SOURCE:?}"
SKIP=77
skip() { echo "SKIP: $*"; exit "$SKIP"; }
fail() { echo "FAIL: $*" >&2; exit 1; }

for tool in dpkg-buildpackage dh lintian fakeroot apt-get setpriv systemd-socket-activate telnet tmux; do
  command -v "$tool" >/dev/null || skip "$tool is not installed (scripts/setup installs it)"
done
[ "$(id -u)" -eq 0 ] || skip "installing the package needs root"

exec 8>/tmp/tilehunt-package-test.lock
flock -w 600 8 || fail "another package test held the lock for 10 minutes"
dpkg-query -W -f='${Status}' tilehunt 2>/dev/null | grep -q "installed" &&
  skip "a tilehunt package is installed on this machine; this test would replace and purge it"
[ ! -e /var/games/tilehunt ] || skip "/var/games/tilehunt exists already; this test would change it"

work=$(mktemp -d)
user_before=no
getent passwd tilehunt >/dev/null && user_before=yes
APT=(apt-get -q -y --no-install-recommends -o DPkg::Lock::Timeout=300)
cleanup() {
  if dpkg-query -W -f='${Status}' tilehunt 2>/dev/null | grep -q "installed"; then
    DEBIAN_FRONTEND=noninteractive "${APT[@]}" purge tilehunt >/dev/null 2>&1 || true
  fi
  rm -rf /var/games/tilehunt
  [ "$user_before" = yes ] || { deluser --quiet --system tilehunt >/dev/null 2>&1 || true; }
  rm -rf "$work"
}
trap cleanup EXIT

# A copy of the tree as a fresh clone has it: the build leaves its files beside debian/.
mkdir "$work/src"
if git -C "$SOURCE" rev-parse --git-dir >/dev/null 2>&1; then
  git -C "$SOURCE" ls-files -co --exclude-standard -z | (cd "$SOURCE" && tar --null -cf - -T -) | tar -xf - -C "$work/src"
  [ -d "$SOURCE/web/node_modules" ] && tar -C "$SOURCE" -cf - web/node_modules | tar -xf - -C "$work/src"
else
  tar -C "$SOURCE" --exclude='./build*' -cf - . | tar -xf - -C "$work/src"
fi
(cd "$work/src" && DEB_BUILD_OPTIONS="parallel=6 nocheck" timeout 480 dpkg-buildpackage -us -uc -b) \
  >"$work/build.log" 2>&1 || { tail -n 40 "$work/build.log" >&2; fail "dpkg-buildpackage failed"; }
deb=$(ls "$work"/tilehunt_*_*.deb)
changes=$(ls "$work"/tilehunt_*.changes)

lintian --tag-display-limit 0 "$changes" >"$work/lintian.log" 2>&1 || true
if grep -q '^[EW]: ' "$work/lintian.log"; then cat "$work/lintian.log" >&2; fail "lintian reports errors or warnings"; fi

DEBIAN_FRONTEND=noninteractive "${APT[@]}" install "$deb" >"$work/apt.log" 2>&1 ||
  { cat "$work/apt.log" >&2; fail "the package does not install"; }
dpkg -L tilehunt >"$work/files"
uid=$(id -u tilehunt) || fail "no tilehunt user"
[ "$uid" -lt 1000 ] || fail "tilehunt is not a system user (uid $uid)"
[ "$(stat -c '%U:%G %a' /var/games/tilehunt)" = "tilehunt:tilehunt 755" ] ||
  fail "/var/games/tilehunt is $(stat -c '%U:%G %a' /var/games/tilehunt)"
[ "$(/usr/games/tilehunt --version)" = "tilehunt $(dpkg-query -W -f='${Version}' tilehunt)" ] || fail "--version"
man -w tilehunt >/dev/null && man -w puzzletool >/dev/null || fail "man does not find the pages"
for f in /etc/tilehunt/telnet.cfg /etc/tilehunt/web.cfg; do
  grep -qx "$f" /var/lib/dpkg/info/tilehunt.conffiles || fail "$f is not a conffile"
done

# One local game on the bundled puzzles, as the door's user, started from elsewhere: two
# wrong answers end the puzzle and the farewell enters the score.
(cd / && printf '\r1\rzzz\r\rzzz\r\rn\rn' | timeout 30 setpriv --reuid=tilehunt --regid=tilehunt --init-groups \
  env GATEHOUSE_HOME=/var/games/tilehunt /usr/games/tilehunt LOCAL >/dev/null 2>"$work/game.err") ||
  { cat "$work/game.err" >&2; fail "the local game did not end by itself"; }
[ ! -e /var/games/tilehunt/GHOUSE.ERR ] || { cat /var/games/tilehunt/GHOUSE.ERR >&2; fail "the game logged an error"; }
for f in Tilhunt.BUL Tilhunt.BLT TilhuntG.BLT; do
  [ "$(stat -c %U "/var/games/tilehunt/$f" 2>/dev/null)" = tilehunt ] || fail "$f was not written by the door's user"
done

TILEHUNT_SOURCE="$SOURCE" timeout 300 /usr/bin/python3 "$SOURCE/tests/e2e/package_services.py" >"$work/services.log" 2>&1 ||
  { cat "$work/services.log" >&2; fail "an installed service does not answer"; }
# The package's own guide, every recipe as written there.
guide=/usr/share/doc/tilehunt/README.Debian
[ -e "$guide" ] || guide=$guide.gz
TILEHUNT_GUIDE="$guide" TILEHUNT_INSTALLED=1 TILEHUNT_SOURCE="$SOURCE" timeout 300 \
  /usr/bin/python3 "$SOURCE/tests/e2e/test_readme_recipes.py" >"$work/guide.log" 2>&1 ||
  { cat "$work/guide.log" >&2; fail "a recipe of README.Debian fails"; }

DEBIAN_FRONTEND=noninteractive "${APT[@]}" purge tilehunt >"$work/apt.log" 2>&1 ||
  { cat "$work/apt.log" >&2; fail "the package does not purge"; }
! dpkg-query -W -f='${Status}' tilehunt 2>/dev/null | grep -q "installed" || fail "still installed after purge"
# Every file the package brought is gone, and its own directories too; the directories it
# shares with other packages (/usr/share/man/man6 ...) stay. The sysop's scores stay.
while read -r path; do
  [ "$path" = /var/games/tilehunt ] && continue
  if [ -d "$path" ] && [[ "$path" != *tilehunt* ]]; then continue; fi
  [ ! -e "$path" ] || fail "$path is left after purge"
done <"$work/files"
left=$(cd /var/games/tilehunt && ls -A | sort | tr '\n' ' ')
[ "$left" = "Tilhunt.BLT Tilhunt.BUL TilhuntG.BLT " ] || fail "after purge /var/games/tilehunt holds: $left"
[ ! -e /etc/tilehunt ] || fail "/etc/tilehunt is left after purge"
echo "debian package: ok"
