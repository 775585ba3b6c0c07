#!/usr/bin/env bash
# What a sysop gets from `cmake --install`, staged in a temporary directory: the door and the
# puzzle tool in bin/, the telnet service's and the web node's scripts, the web page with its
# terminal, the bundled puzzles in three languages, the services' configurations in etc/, a
# sample for every recipe and the systemd units, both man pages (rendered by man without a warning);
# --help and --version of both programs, which leave no error log behind.
set -euo pipefail

BUILD="${TILEHUNT_BUILD:?}"
SOURCE="${TILEHUNT_SOURCE:?}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

DESTDIR="$work/stage" cmake --install "$BUILD" --prefix /opt/th >"$work/install.log" ||
  { cat "$work/install.log" >&2; fail "cmake --install failed"; }
root="$work/stage/opt/th"
for f in bin/tilehunt bin/puzzletool libexec/tilehunt/telnet-node libexec/tilehunt/web-node libexec/tilehunt/door-server; do
  [ -x "$root/$f" ] || fail "$f is not installed as a program"
done
for f in worddata.dat worddata-de.dat worddata-fr.dat worddata-es.dat worddata-it.dat worddata-sv.dat; do
  cmp -s "$root/share/tilehunt/$f" "$SOURCE/data/$f" || fail "the bundled puzzles $f are not installed"
done
# The page and every file it loads from node_modules.
page="$root/share/tilehunt/web"
for f in $(grep -o '\(src\|href\|content\)="[^":]*\.[a-z]*"' "$SOURCE/web/index.html" | sed 's/^[a-z]*="//; s/"$//'); do
  [ -s "$page/$f" ] || fail "the web page's $f is not installed"
done
for f in telnet.cfg web.cfg; do
  [ "$(head -n 1 "$work/stage/opt/th/etc/tilehunt/$f")" = "/var/games/tilehunt/node%PCBNODE%/DOOR.SYS" ] ||
    fail "etc/tilehunt/$f does not name the service's nodes"
done
for f in pty-node1.cfg door32.cfg serial-node1.cfg nodes.cfg enigma-node1.cfg \
  enigma-door32-node1.cfg enigma-dorinfo-node1.cfg enigma-menu.hjson tilehunt.socket tilehunt@.service \
  tilehunt-web.service inetd.conf README league.cfg tilehunt-league.service tilehunt-league.timer \
  tilehunt-door-server.socket tilehunt-door-server@.service; do
  [ -s "$root/share/tilehunt/samples/$f" ] || fail "sample $f is not installed"
done
# The service and inetd samples name the installed programs, wherever the build put them.
service="$root/share/tilehunt/samples/tilehunt@.service"
grep -q '^ExecStart=/.*/libexec/tilehunt/telnet-node /[^ ]* /.*/tilehunt$' "$service" || fail "ExecStart: $(grep ExecStart "$service")"
grep -q '^Environment=TILEHUNT_CONFIG=/.*/etc/tilehunt/telnet.cfg$' "$service" || fail "the telnet unit's configuration"
web="$root/share/tilehunt/samples/tilehunt-web.service"
grep -q '^ExecStart=/.*/libexec/tilehunt/web-node /[^ ]* --door /.*/tilehunt --config /.*/etc/tilehunt/web.cfg$' "$web" ||
  fail "web ExecStart: $(grep ExecStart "$web")"
! grep -l '@[A-Z_]*@' "$root"/share/tilehunt/samples/* "$work"/stage/opt/th/etc/tilehunt/* ||
  fail "an unreplaced @NAME@ in the files above"
[ "$(grep -c '^ *cmd: /.*/bin/tilehunt$' "$root/share/tilehunt/samples/enigma-menu.hjson")" -eq 2 ] ||
  fail "enigma-menu.hjson does not name the installed door in both entries"
grep -q '^ExecStart=/.*/tilehunt league send$' "$root/share/tilehunt/samples/tilehunt-league.service" ||
  fail "tilehunt-league.service: $(grep ExecStart "$root/share/tilehunt/samples/tilehunt-league.service")"

# Every file a sample configuration names for a BBS recipe ends in a family the door knows
# (league.cfg is the league's settings, no door configuration).
for f in "$root"/share/tilehunt/samples/*.cfg; do
  [ "${f##*/}" != league.cfg ] || continue
  head -n 1 "$f" | grep -qiE '(DOOR|DOOR32)\.SYS$|DORINFO[0-9]\.DEF$' || fail "$f line 1: $(head -n 1 "$f")"
  [ "$(wc -l <"$f")" -eq 4 ] || fail "$f is not four lines"
done

for page in tilehunt puzzletool; do
  man_page="$root/share/man/man6/$page.6"
  [ -f "$man_page" ] || fail "man page $page(6) is not installed"
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$man_page" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "man warns about $page(6): $warnings"
  text=$(LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$man_page" 2>/dev/null)
  grep -q "^NAME" <<<"$text" && grep -q "^SYNOPSIS" <<<"$text" || fail "$page(6) renders without NAME and SYNOPSIS"
  grep -qF -- "--version" <<<"$text" || fail "$page(6) does not mention --version"
done

# --help and --version: plain text on standard output, status 0, no GHOUSE.ERR anywhere.
version=$(sed -n '1s/^tilehunt (\([^)-]*\).*/\1/p' "$SOURCE/debian/changelog")
cd "$work"
for tool in tilehunt puzzletool; do
  out=$("$root/bin/$tool" --version) || fail "$tool --version failed"
  [ "$out" = "$tool $version" ] || fail "$tool --version says '$out', the package is $version"
  out=$("$root/bin/$tool" --help </dev/null) || fail "$tool --help failed"
  grep -q "^Usage" <<<"$out" || fail "$tool --help shows no usage"
done
help=$("$root/bin/tilehunt" --help)
for word in GATEHOUSE_HOME GATEHOUSE_CHARSET GATEHOUSE_TELNET GATEHOUSE_SPY_DIR GATEHOUSE_COM1 PCBNODE GHOUSE.ERR worddata.dat; do
  grep -qF "$word" <<<"$help" || fail "tilehunt --help does not mention $word"
done
[ -z "$(ls -A "$work" | grep -v '^stage$\|^install.log$')" ] || fail "--help or --version left files: $(ls -A "$work")"
echo "install tree: ok"
