#!/usr/bin/env bash
# Benchmark of orvena-search: a 100,000-story generated index, wrk on loopback with the
# searches of the two default Insights (64 connections, 20 s), the raw FTS5 query time of the
# same searches measured in the same run, their ratio, and the ingest speed.
#   run_bench.sh [BUILD_DIR]        (default: the repository's build folder)
# Environment: ORVENA_BENCH_STORIES (100000), ORVENA_BENCH_SECONDS (20).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build}
stories=${ORVENA_BENCH_STORIES:-100000}
seconds=${ORVENA_BENCH_SECONDS:-20}
connections=64

command -v wrk >/dev/null || { echo "run_bench.sh: wrk is not installed (Debian package wrk)" >&2; exit 1; }
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DORVENA_BUILD_BENCH=ON >/dev/null
fi
cmake --build "$build" --target orvena-search orvena-search-bench >/dev/null
search=$build/server/orvena-search
tool=$build/bench/server/orvena-search-bench

work=$(mktemp -d "${TMPDIR:-/tmp}/orvena-search-bench.XXXXXX")
servers=()
cleanup() {
  for pid in "${servers[@]}"; do kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

now() { date +%s.%N; }

# The app's escaping: letters, digits and "_" pass; every other byte is % and two hex digits.
escape() {
  local LC_ALL=C s=$1 out="" c h i
  for ((i = 0; i < ${#s}; i++)); do
    c=${s:i:1}
    case $c in
      [a-zA-Z0-9_]) out+=$c ;;
      *) printf -v h '%%%02x' "'$c"; out+=$h ;;
    esac
  done
  printf '%s' "$out"
}

insight() {  # the request of a default Insight: one keyword, everything, the last six months
  printf '/search/single/entry/?number_of_results=20&ordering=mostrelevant&qa=%s&categories=%s&mediatypes=%s&date_from=%s&date_to=%s' \
    "$(escape "$1")" "$(escape "news,science,patient,resources,jobs")" \
    "$(escape "podcasts,blogs,youtube,twitter,web")" \
    "$(escape "$(date -d '-6 months' +%Y-%-m-%-dT00:00:00)")" "$(escape "$(date +%Y-%-m-%-dT%-H:%-M:%-S)")"
}

serve() {  # serve EXTRA-ARGS...: starts the service on a free port, sets $served_port
  local log=$work/serve-${#servers[@]}.log
  "$search" serve --db "$work/index.db" --port 0 "$@" >"$log" 2>&1 &
  servers+=($!)
  served_port=""
  for _ in $(seq 100); do
    served_port=$(sed -n 's|.* on http://127\.0\.0\.1:\([0-9]*\)$|\1|p' "$log")
    if [ -n "$served_port" ] && (exec 3<>"/dev/tcp/127.0.0.1/$served_port") 2>/dev/null; then return 0; fi
    sleep 0.1
  done
  echo "run_bench.sh: the service did not start" >&2
  cat "$log" >&2
  exit 1
}

run_wrk() {  # run_wrk PORT THREADS CONNECTIONS SECONDS: prints key=value lines
  wrk -t"$2" -c"$3" -d"$4"s --timeout 5s -s "$root/bench/server/insights.lua" "http://127.0.0.1:$1" |
    grep -E '^[a-z0-9_]+=' || true
}

value() { sed -n "s/^$1=//p" <<<"$2"; }
ms() { awk -v us="$1" 'BEGIN { printf "%.3f", us / 1000 }'; }

load_before=$(cut -d' ' -f1-3 /proc/loadavg)
echo "Generating $stories stories ..."
"$tool" corpus "$stories" "$work/corpus.jsonl"
printf '{"sources": [{"file": "corpus.jsonl"}]}\n' >"$work/manifest.json"

echo "Ingesting ..."
start=$(now)
"$search" ingest --db "$work/index.db" "$work/manifest.json" >"$work/ingest.log"
ingest_s=$(awk -v a="$start" -v b="$(now)" 'BEGIN { printf "%.2f", b - a }')
ingest_rate=$(awk -v n="$stories" -v s="$ingest_s" 'BEGIN { printf "%.0f", n / s }')
grep '^summary:' "$work/ingest.log"

export INSIGHT_1 INSIGHT_2
INSIGHT_1=$(insight "Monoclonal Antibodies")
INSIGHT_2=$(insight "Biosimilars")

serve
port=$served_port
for q in "$INSIGHT_1" "$INSIGHT_2"; do
  items=$( (exec 3<>"/dev/tcp/127.0.0.1/$port"
            printf 'GET %s HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n' "$q" >&3
            cat <&3) | grep -o '<item>' | wc -l)
  if [ "$items" -ne 20 ]; then
    echo "run_bench.sh: a default Insight's search gave $items stories, not 20" >&2
    exit 1
  fi
done

echo "Warming up ..."
run_wrk "$port" 4 "$connections" 2 >/dev/null
echo "wrk: $connections connections, ${seconds} s ..."
main=$(run_wrk "$port" 4 "$connections" "$seconds")
[ -n "$main" ] || { echo "run_bench.sh: wrk printed no figures" >&2; exit 1; }

echo "Raw FTS5 queries, one connection ..."
raw=$("$tool" fts "$work/index.db" 5 1)

# The same service without its keyword match cache: each request runs the FTS5 query.
echo "Without the match cache ..."
serve --cache-mb 0
one=$(run_wrk "$served_port" 1 1 5)
uncached=$(run_wrk "$served_port" 4 "$connections" 10)

rps=$(value rps "$main"); p50=$(value p50_us "$main"); p99=$(value p99_us "$main")
errors=$(value errors "$main"); requests=$(value requests "$main")
raw_p50=$(value raw_fts_p50_us "$raw"); raw_p99=$(value raw_fts_p99_us "$raw")
ratio=$(awk -v a="$p50" -v b="$raw_p50" 'BEGIN { printf "%.3f", a / b }')
one_p50=$(value p50_us "$one")
one_ratio=$(awk -v a="$one_p50" -v b="$raw_p50" 'BEGIN { printf "%.3f", a / b }')

verdict() { awk -v v="$1" -v lim="$2" 'BEGIN { print (v <= lim ? "met" : "NOT met") }'; }

cat <<REPORT

orvena-search benchmark ($stories stories, $(nproc) cores, load average before the run: $load_before)
  ingest:                 $ingest_s s, $ingest_rate stories/s (index compacted included)
  service, wrk -c$connections ${seconds}s:  $(printf '%.0f' "$rps") requests/s, p50 $(ms "$p50") ms, p99 $(ms "$p99") ms, errors $errors of $requests
  raw FTS5 query:         p50 $(ms "$raw_p50") ms, p99 $(ms "$raw_p99") ms (ranked bm25 match, LIMIT 20, one connection)
  ratio service p50 / raw FTS5 p50: $ratio
  targets: p99 <= 10 ms $(verdict "$(ms "$p99")" 10); ratio <= 2 $(verdict "$ratio" 2); errors $( [ "$errors" = 0 ] && echo "none" || echo "$errors")
  without the match cache (--cache-mb 0):
    wrk -c1 5s:           p50 $(ms "$one_p50") ms (ratio to raw FTS5: $one_ratio)
    wrk -c$connections 10s:         $(printf '%.0f' "$(value rps "$uncached")") requests/s, p50 $(ms "$(value p50_us "$uncached")") ms, p99 $(ms "$(value p99_us "$uncached")") ms, errors $(value errors "$uncached")
REPORT
