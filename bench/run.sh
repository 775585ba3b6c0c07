#!/usr/bin/env bash
# Runs every benchmark in this folder and prints its figures. BENCH_SMOKE=1 makes each one
# short: a check that the benchmarks run and report, not a measurement. Fails when a
# benchmark fails or prints no figure; never on the figures themselves.
set -u
here="$(cd "$(dirname "$0")" && pwd)"
status=0
for bench in "$here"/*.py "$here"/*.sh; do
  [ -e "$bench" ] || continue
  name="$(basename "$bench")"
  case "$name" in run.sh|benchlib.py) continue ;; esac
  echo "== $name"
  if [[ "$name" == *.py ]]; then
    out="$(/usr/bin/python3 "$bench" 2>&1)"; rc=$?
  else
    out="$(bash "$bench" 2>&1)"; rc=$?
  fi
  printf '%s\n' "$out"
  if [ "$rc" -ne 0 ]; then
    echo "$name failed with status $rc"; status=1
  elif ! grep -q '^figure: ' <<<"$out"; then
    echo "$name printed no figure"; status=1
  fi
done
exit "$status"
