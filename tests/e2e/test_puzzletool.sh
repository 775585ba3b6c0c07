#!/usr/bin/env bash
# The sysop's puzzle tool end to end: make a file from a small word list, check it, add a
# puzzle, refuse bad ones, name the records of a broken file; and the bundled puzzle file.
set -euo pipefail

TOOL="${TILEHUNT_BUILD:?}/puzzletool"
SOURCE="${TILEHUNT_SOURCE:?}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() { echo "FAIL: $*" >&2; echo "--- output:" >&2; echo "$OUT" >&2; exit 1; }
run() { set +e; OUT=$("$@" 2>&1); RC=$?; set -e; }
expect() { # status, then a fixed text the output must hold
  [ "$RC" -eq "$1" ] || fail "exit status $RC, expected $1"
  [ -z "${2:-}" ] || grep -qF -- "$2" <<<"$OUT" || fail "output lacks: $2"
}
size() { stat -c %s "$1"; }

# Five big words, small words for them, and lines the tool must skip.
words="$work/words.txt"
printf '%s\n' understanding thunderstorms grandmothers watermelons blackboards \
  and ant den end nut rat sat tan ten dust nest rest sand stand tends under grand snug tide \
  hut red rot sun the her hero storm shut short north stern thorn most hunt \
  arm hat man mad harm moth dream earth heart shore \
  ate eat meal lone mole newt melon tamer metal water lemon stone tone rose slow worm \
  lab bad cab back bold bard load road cola board crab scab sob oak balk \
  Apple "can't" "caf$(printf '\xc3\xa9')" xxiv aardvarks abcdefghijklmnopqrstuvwxyz >"$words"
printf 'nod\r\n' >>"$words"

# Usage and missing files.
run "$TOOL"
expect 2 "Usage:"
run "$TOOL" frobnicate
expect 2 "unknown command frobnicate"
run "$TOOL" check "$work/none.dat"
expect 2 "none.dat: no such file"
run timeout 10 "$TOOL" check /dev/zero
expect 2 "/dev/zero: is not an ordinary file"
run "$TOOL" make --words "$work/none.txt" --count 3 --seed 1 --out "$work/x.dat"
expect 2 "none.txt: no such file"
run "$TOOL" make --words "$words" --count 0 --seed 1 --out "$work/x.dat"
expect 2 "--count must be"
run "$TOOL" make --words "$words" --count 9 --seed 1 --out "$work/x.dat"
expect 2 "gives only"
[ ! -e "$work/x.dat" ] || fail "a failed make left a file"

# The same seed gives the same bytes; another seed another file.
run "$TOOL" make --words "$words" --count 3 --seed 7 --out "$work/a.dat"
expect 0 "Wrote 3 puzzles (225 bytes)"
run "$TOOL" make --words "$words" --count 3 --seed 7 --out "$work/b.dat"
expect 0
cmp -s "$work/a.dat" "$work/b.dat" || fail "seed 7 made two different files"
run "$TOOL" make --words "$words" --count 3 --seed 8 --out "$work/b.dat"
! cmp -s "$work/a.dat" "$work/b.dat" || fail "seeds 7 and 8 made the same file"
grep -qaE 'APPLE|CANT|CAF|XXIV|AARDVARKS|ABCDEF|[a-z]' "$work/a.dat" && fail "a skipped word or lower case in the file"
# Every record is blank-padded upper case; blanks only at the ends of fields.
od -An -c "$work/a.dat" | grep -qE '\\[0rn]' && fail "control bytes in a made file"

run "$TOOL" check "$work/a.dat" --words "$words"
expect 0 "3 records (225 bytes), 0 break a rule or the layout"
[ "$(grep -cE '^ +[0-9]+  [A-Z]{10,25} +( [A-Z]{3,5}){10}$' <<<"$OUT")" -eq 3 ] || fail "check did not list 3 records"

# Adding: a good puzzle in lower case is stored in upper case; bad ones are refused.
cp "$work/a.dat" "$work/c.dat"
run "$TOOL" add "$work/c.dat" watermelons ate eat meal lone mole newt melon tamer metal water --words "$words"
expect 0 "Added record 4"
[ "$(size "$work/c.dat")" -eq 300 ] || fail "add did not append one record"
tail -c 75 "$work/c.dat" | grep -qx 'WATERMELONS              ATE  EAT  MEAL LONE MOLE NEWT MELONTAMERMETALWATER' ||
  fail "added record has the wrong bytes: $(tail -c 75 "$work/c.dat")"
run "$TOOL" check "$work/c.dat" --words "$words"
expect 0 "4 records (300 bytes), 0 break"

run "$TOOL" add "$work/c.dat" watermelons ate eat meal lone mole newt melon tamer metal waters --words "$words"
expect 1 "puzzle refused"
grep -qF 'small word 10 "WATERS" has 6 letters' <<<"$OUT" || fail "refusal does not name the long word"
run "$TOOL" add "$work/c.dat" watermelons ate ate meal lone mole newt melon tamer metal zebra
expect 1 'small word 2 "ATE" repeats small word 1'
grep -qF 'small word 10 "ZEBRA" uses "Z", which the big word does not have' <<<"$OUT" || fail "refusal does not name the misspelt word"
run "$TOOL" add "$work/c.dat" watermelons ate eat meal lone mole newt melon tamer metal lemon --words "$words"
expect 0 "note: record 4 has the same big word"
run "$TOOL" add "$work/c.dat" watermelons ate eat meal lone mole newt melon tamer metal lemons
expect 1 "refused"
run "$TOOL" add "$work/c.dat" watermelons ate eat
expect 2 "add needs the puzzle file, the big word and ten small words"
run "$TOOL" add "$work/none.dat" watermelons ate eat meal lone mole newt melon tamer metal water
expect 2 "none.dat: no such file"
[ "$(size "$work/c.dat")" -eq 375 ] || fail "a refused puzzle changed the file"

# A broken file: a bad word in record 2 and a short last record are named; exit status 1.
cp "$work/c.dat" "$work/broken.dat"
printf 'QQQQ ' | dd of="$work/broken.dat" bs=1 seek=$((75 + 25 + 5 * 3)) conv=notrunc status=none
printf 'SHORTRECORD' >>"$work/broken.dat"
run "$TOOL" check "$work/broken.dat" --words "$words"
expect 1 'record 2: small word 4 "QQQQ" uses "Q", which the big word does not have'
grep -qF 'record 2: small word 4 "QQQQ" is not in the word list' <<<"$OUT" || fail "list rule not named"
grep -qF 'record 6: record is 11 bytes long, not 75' <<<"$OUT" || fail "short last record not named"
grep -qF '6 records (386 bytes), 2 break a rule or the layout' <<<"$OUT" || fail "wrong summary"
run "$TOOL" check "$work/broken.dat" --quiet
expect 1
[ "$(grep -cE '^ +[0-9]+  ' <<<"$OUT")" -eq 2 ] || fail "--quiet listed records without faults"
run "$TOOL" add "$work/broken.dat" watermelons ate eat meal lone mole newt melon tamer metal water
expect 2 "ends in a partial record"
[ "$(size "$work/broken.dat")" -eq 386 ] || fail "add wrote after a partial record"

: >"$work/empty.dat"
run "$TOOL" check "$work/empty.dat"
expect 1 "holds no puzzles"

# Other languages: words typed in UTF-8 are stored in the code page, upper-cased as the game
# does; a letter the code page lacks, or whose capital it lacks, is named.
: >"$work/de.dat"
run "$TOOL" add "$work/de.dat" Überschwemmung über berg ruhm herum schub enge muse weh buch menge
expect 0 "ÜBERSCHWEMMUNG            ÜBER BERG"
[ "$(head -c 14 "$work/de.dat" | od -An -tx1 | tr -d ' \n')" = "9a42455253434857454d4d554e47" ] ||
  fail "the big word is not stored as code page 437 upper case"
run "$TOOL" add "$work/de.dat" Überschwemmung tête über-all ruhm ruhm schub enge muse weh buch cœur
expect 1 'small word 1 "tête": code page 437 has "ê" but not its capital "Ê"'
grep -qF 'small word 2 "über-all": "-" is not a letter' <<<"$OUT" || fail "hyphen not named"
grep -qF 'small word 4 "RUHM" repeats small word 3' <<<"$OUT" || fail "repeat not named"
grep -qF 'small word 10 "cœur": code page 437 has no "œ"' <<<"$OUT" || fail "missing letter not named"
run "$TOOL" add "$work/de.dat" Überschwemmung über berg ruhm herum schub enge muse weh buch mengé --codepage 850
expect 1 'small word 10 "MENGÉ" uses "É", which the big word does not have'
[ "$(size "$work/de.dat")" -eq 75 ] || fail "a refused puzzle changed the file"
# A byte that is a capital in code page 850 but a box line in 437 is named as such.
printf 'TRANSCENDING\xb7            ARC  DENT DIRT GNAT NITE RIGS TAGS TIRE DINERGRIND' >"$work/cp850.dat"
run "$TOOL" check "$work/cp850.dat"
expect 1 'big word "TRANSCENDING\xB7" holds byte 0xB7 ("╖"), which is not a letter of code page 437 (code page 850 has "À" there)'
run "$TOOL" check "$work/cp850.dat" --codepage 850
expect 0 "letters of code page 850"
# The byte named is the one in the file (ê, 0x88), not what upper-casing would make of it.
printf 'TRANSCENDING             ARC  DENT DIRT GNAT NITE RIGS TAGS TIRE DINERF\x88TE ' >"$work/e437.dat"
run "$TOOL" check "$work/e437.dat"
expect 1 'small word 10 "FêTE" holds byte 0x88 ("ê"), a letter whose capital code page 437 lacks (code page 850 has it)' 
printf 'abc\nS\xf6hne\n' >"$work/latin1.txt"
run "$TOOL" check "$work/cp850.dat" --codepage 850 --words "$work/latin1.txt"
expect 2 "line 2 is not UTF-8 (for a list in ISO-8859-1 give --encoding latin1)"
run "$TOOL" make --lang xx --count 1 --seed 1 --out "$work/xx.dat"
expect 2 "--lang must be one of de, fr, es, it, sv"

# The bundled files keep the rules with their lemmas and are exactly what the README's commands
# make from the thesauri, the frequency lists and the exclusion files that scripts/setup and
# the repository give; no small word is in more than 3 % of a file's puzzles.
for lang in en de fr es it sv; do
  bundled="$SOURCE/data/worddata-$lang.dat"
  [ "$lang" = en ] && bundled="$SOURCE/data/worddata.dat"
  run "$TOOL" make --lang "$lang" --count 600 --seed 1 --out "$work/bundled-$lang.dat"
  expect 0 "Wrote $(( $(size "$bundled") / 75 )) puzzles"
  cmp -s "$work/bundled-$lang.dat" "$bundled" || fail "$bundled is not what the documented command makes"
  run "$TOOL" check "$bundled" --lang "$lang" --quiet
  expect 0 " 0 break a rule or the layout"
  python3 - "$bundled" <<'PY' || fail "$bundled has a small word in more than 3 % of its puzzles"
import collections, sys
d = open(sys.argv[1], "rb").read()
uses = collections.Counter(d[i + 25 + 5 * k:i + 30 + 5 * k] for i in range(0, len(d), 75) for k in range(10))
sys.exit(max(uses.values()) > max(1, len(d) // 75 * 3 // 100))
PY
done
# Spanish comes in code page 850, whose capitals 437 lacks.
run "$TOOL" make --lang es --count 5 --seed 1 --out "$work/es.dat"
expect 0 "Play it with GATEHOUSE_CODEPAGE=850"
echo "puzzletool: all checks passed"
