#!/usr/bin/env bash
# Time per AddScore with 50 nodes entering a score at the same moment (addscore_bench, built
# beside the door). BENCH_SMOKE=1 runs one round instead of five.
set -euo pipefail
source_dir="$(cd "$(dirname "$0")/.." && pwd)"
door="${TILEHUNT_BIN:-$source_dir/build/tilehunt}"
bench="$(dirname "$door")/addscore_bench"
[ -x "$bench" ] || { echo "no $bench: build it first"; exit 1; }
rounds=5
[ "${BENCH_SMOKE:-0}" != 0 ] && rounds=1
exec "$bench" 50 "$rounds"
