#!/usr/bin/env bash
# The package's purge, run as root over a /var/games/tilehunt that the door's user (here
# nobody) has filled: a node directory of its own and a node1 that is a link to a directory
# of root's. The purge removes the call's files of the real node and nothing through the
# link. It runs in a mount namespace of its own with /var/games on a fresh tmpfs, so the
# machine's /var/games is never touched.
set -euo pipefail

SOURCE="${TILEHUNT_SOURCE:?}"
SKIP=77
skip() { echo "SKIP: $*"; exit "$SKIP"; }

[ "$(id -u)" -eq 0 ] || skip "the purge runs as root"
for tool in unshare setpriv find; do command -v "$tool" >/dev/null || skip "$tool is not installed"; done
unshare -m true 2>/dev/null || skip "no mount namespace can be made here"

exec unshare -m bash -euo pipefail -s "$SOURCE/debian/tilehunt.postrm" <<'INNER'
postrm=$1
fail() { echo "FAIL: $*" >&2; exit 1; }
mkdir -p /var/games
mount -t tmpfs tmpfs /var/games
nobody() { setpriv --reuid=nobody --regid=nogroup --clear-groups -- "$@"; }

victim=/var/games/root-only
mkdir -m 700 "$victim"
printf 'keep\n' >"$victim/lock"
printf 'keep\n' >"$victim/DOOR.SYS"
install -d -o nobody -g nogroup -m 755 /var/games/tilehunt
nobody sh -c 'cd /var/games/tilehunt && mkdir node2 spy && : >node2/lock && : >node2/DOOR.SYS &&
  : >Tilhunt.LCK && : >Tilhunt.BUL && ln -s /var/games/root-only node1'

sh "$postrm" purge

[ "$(cat "$victim/lock" "$victim/DOOR.SYS")" = "keep
keep" ] || fail "the purge removed files through the node1 link"
left=$(cd /var/games/tilehunt && ls -A | sort | tr '\n' ' ')
[ "$left" = "Tilhunt.BUL node1 " ] || fail "after purge /var/games/tilehunt holds: $left"
echo "postrm: ok"
INNER
