#!/usr/bin/env bash
# Runs every libFuzzer target for a bounded time each.
set -euo pipefail
BUILD=${1:-build-fuzz}
SECONDS_EACH=${2:-60}
ROOT=$(cd "$(dirname "$0")/.." && pwd)
status=0
for f in "$ROOT/$BUILD"/fuzz/fuzz_*; do
  [ -x "$f" ] || continue
  name=$(basename "$f")
  corpus="$ROOT/$BUILD/fuzz/corpus-$name"
  mkdir -p "$corpus"
  echo "== $name (${SECONDS_EACH}s)"
  "$f" -max_total_time="$SECONDS_EACH" -rss_limit_mb=2048 -timeout=10 "$corpus" || status=1
done
exit $status
