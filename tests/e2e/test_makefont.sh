#!/usr/bin/env bash
# The committed 8x8 font table is exactly what tools/makefont.py makes from the console font.
set -euo pipefail

SOURCE="${TILEHUNT_SOURCE:?}"
FONT=/usr/share/consolefonts/Uni2-VGA8.psf.gz
if [ ! -r "$FONT" ]; then
  echo "makefont: $FONT not installed, nothing to compare"
  exit 0
fi
/usr/bin/python3 "$SOURCE/tools/makefont.py" | diff - "$SOURCE/src/platform/font8x8.cpp" ||
  { echo "FAIL: src/platform/font8x8.cpp differs from what tools/makefont.py makes" >&2; exit 1; }
echo "makefont: table matches"
