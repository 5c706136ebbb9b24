#!/usr/bin/env bash
# The map benchmark against a local orvena-search on the demo corpus, on a free port: once as
# it always ran, then with the frame and the floor both starting from memory (--cold).
#   run_map_bench.sh [BUILD_DIR] [FRAMES] [--sync]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build}
"$root/scripts/deps.sh" --extra
frames=${2:-240}
cmake --build "$build" -j "${ORVENA_JOBS:-4}" --target orvena-search orvena-bench-map orvena_images >/dev/null
work=$(mktemp -d "${TMPDIR:-/tmp}/orvena-map-bench.XXXXXX")
server=
cleanup() {
  [ -n "$server" ] && { kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true; }
  rm -rf "$work"
}
trap cleanup EXIT
"$build/server/orvena-search" demo --db "$work/demo.db" >/dev/null
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
"$build/server/orvena-search" serve --db "$work/demo.db" --port "$port" >"$work/search.log" 2>&1 &
server=$!
for _ in $(seq 50); do
  (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break
  sleep 0.1
done
for cold in "" --cold; do
  echo "machine: $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg)"
  "$build/bench/map/orvena-bench-map" "127.0.0.1:$port" "$frames" ${3:+"$3"} $cold
  echo
done
echo "machine: load average at the end $(cut -d' ' -f1-3 /proc/loadavg)"
