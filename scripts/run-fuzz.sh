#!/usr/bin/env bash
# Runs every libFuzzer target: first over the inputs kept under
# fuzz/regressions/<target>/ (each must run clean), then fuzzing for a
# bounded time from its corpus (seeded by the target when empty).
# Usage: run-fuzz.sh [build folder] [seconds per target] [target name ...]
set -euo pipefail
BUILD=${1:-build-fuzz}
SECONDS_EACH=${2:-60}
shift $(( $# > 2 ? 2 : $# ))
ROOT=$(cd "$(dirname "$0")/.." && pwd)
LIMITS=(-rss_limit_mb=2048 -timeout=10 -malloc_limit_mb=2048)
status=0
for f in "$ROOT/$BUILD"/fuzz/fuzz_*; do
  [ -x "$f" ] || continue
  name=$(basename "$f")
  if [ $# -gt 0 ] && [[ " $* " != *" $name "* ]]; then continue; fi
  kept="$ROOT/fuzz/regressions/$name"
  if [ -d "$kept" ] && [ -n "$(ls -A "$kept")" ]; then
    echo "== $name: replaying $(ls -A "$kept" | wc -l) kept inputs"
    "$f" "${LIMITS[@]}" "$kept"/* || { echo "!! $name fails on a kept input"; status=1; continue; }
  fi
  corpus="$ROOT/$BUILD/fuzz/corpus-$name"
  # Inputs that fail land beside the corpus, not in the caller's folder.
  artifacts="$ROOT/$BUILD/fuzz/artifacts-$name"
  mkdir -p "$corpus" "$artifacts"
  echo "== $name (${SECONDS_EACH}s)"
  "$f" "${LIMITS[@]}" -max_total_time="$SECONDS_EACH" -print_final_stats=1 \
    -artifact_prefix="$artifacts/" "$corpus" || status=1
done
exit $status
