#!/usr/bin/env bash
# Time per AddScore with 50 nodes entering a score at the same moment, then 100 (addscore_bench,
# built beside the door). BENCH_SMOKE=1 runs one round of 50 only.
set -euo pipefail
source_dir="$(cd "$(dirname "$0")/.." && pwd)"
door="${TILEHUNT_BIN:-$source_dir/build/tilehunt}"
bench="$(dirname "$door")/addscore_bench"
[ -x "$bench" ] || { echo "no $bench: build it first"; exit 1; }
if [ "${BENCH_SMOKE:-0}" != 0 ]; then
  exec "$bench" 50 1
fi
"$bench" 50 5
exec "$bench" 100 3
