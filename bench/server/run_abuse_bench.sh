#!/usr/bin/env bash
# What slow, greedy and pipelining clients do to orvena-search, on the demo corpus: see
# abuse.cpp for the figures and the references measured beside them.
#   run_abuse_bench.sh [BUILD_DIR]        (default: the repository's build folder)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build}
"$root/scripts/deps.sh" --extra
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DORVENA_BUILD_BENCH=ON >/dev/null
fi
cmake --build "$build" --target orvena-search orvena-search-abuse >/dev/null
search=$build/server/orvena-search
work=$(mktemp -d "${TMPDIR:-/tmp}/orvena-search-abuse.XXXXXX")
pid=""
cleanup() {
  [ -n "$pid" ] && { kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; }
  rm -rf "$work"
}
trap cleanup EXIT

"$search" demo --db "$work/index.db" >"$work/demo.log"
stories=$(sed -n "s/^summary: \([0-9]*\) added.*/\1/p" "$work/demo.log")
# Slow clients are held for the whole phase (30 s head deadline); no cache, so every
# search runs its query.
"$search" serve --db "$work/index.db" --port 0 --timeout 30 --cache-mb 0 >"$work/serve.log" 2>&1 &
pid=$!
port=""
for _ in $(seq 100); do
  port=$(sed -n 's|.* on http://127\.0\.0\.1:\([0-9]*\)$|\1|p' "$work/serve.log")
  [ -n "$port" ] && break
  sleep 0.1
done
[ -n "$port" ] || { echo "run_abuse_bench.sh: the service did not start" >&2; cat "$work/serve.log" >&2; exit 1; }
echo "orvena-search under abuse (demo corpus, ${stories:-?} stories; $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg))"
"$build/bench/server/orvena-search-abuse" "$port" "$pid"
