#!/usr/bin/env bash
# Start-up failures of the real door: each ends with status 0, and the run-time ones leave
# one line each in GHOUSE.ERR in the current directory; the others leave no log.
set -euo pipefail

BIN="${TILEHUNT_BIN:?}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

fail() { echo "FAIL: $*" >&2; [ -f GHOUSE.ERR ] && { echo "--- GHOUSE.ERR:" >&2; cat -A GHOUSE.ERR >&2; }; exit 1; }
run() { # the door, started at a fixed date, with no terminal and no keyboard
  set +e
  timeout 30 faketime '1993-12-20 15:07:09' "$BIN" "$@" </dev/null >/dev/null 2>&1
  RC=$?
  set -e
  [ "$RC" -eq 0 ] || fail "$* ended with status $RC"
}
logged() { # the last log line, with the seconds left open (the report waits 2 seconds)
  tail -n 1 GHOUSE.ERR | grep -qaE "^Gatehouse: ERROR # $1 ON 12-20-1993 AT 15:07:[0-5][0-9]"$'\r'"\$" ||
    fail "last log line is not error/location '$1'"
}

run
[ ! -e GHOUSE.ERR ] || fail "no configuration path logged an error"

run door.cfg
logged " 53  in Line 10 "

printf 'a\r\nb\r\nc\r\n' >door.cfg
run DOOR.CFG
logged " 62  in Line 10 "

printf '%s/NODE1/DOOR.SYS\r\nThe Board\r\nSam\r\nSysop\r\n' "$work" >door.cfg
run door.cfg
logged " 53  in Line 30 "
[ "$(wc -l <GHOUSE.ERR)" -eq 3 ] || fail "earlier log lines were not kept"

rm GHOUSE.ERR
printf '/BBS/DROP.TXT\r\nThe Board\r\nSam\r\nSysop\r\n' >door.cfg
run door.cfg
[ ! -e GHOUSE.ERR ] || fail "a path of no family logged an error"
# GATEHOUSE_HOME: the door works there as if started in it, relative paths included; a
# home that cannot be entered is logged where the door was started.
rm -f GHOUSE.ERR
mkdir -p home elsewhere
printf '%s/NODE1/DOOR.SYS\r\nThe Board\r\nSam\r\nSysop\r\n' "$work" >home/door.cfg
(cd elsewhere && GATEHOUSE_HOME="$work/home" run door.cfg)
[ ! -e GHOUSE.ERR ] && [ ! -e elsewhere/GHOUSE.ERR ] || fail "the log was not written in GATEHOUSE_HOME"
(cd home && logged " 53  in Line 30 ")
GATEHOUSE_HOME="$work/none" run door.cfg
logged " 76  in Line 16 "
echo "start-up failures: ok"
