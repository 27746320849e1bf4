#!/usr/bin/env bash
# Runs every C++ benchmark binary and every Python benchmark script.
set -euo pipefail
BUILD=${1:-build}
ROOT=$(cd "$(dirname "$0")/.." && pwd)
for b in "$ROOT/$BUILD"/bench/bench_*; do
  [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  "$b" --benchmark_counters_tabular=true
done
for s in "$ROOT"/bench/bench_*.py; do
  [ -f "$s" ] || continue
  echo "== $(basename "$s")"
  PYTHONPATH="$ROOT/$BUILD/python" /usr/bin/python3 "$s"
done
