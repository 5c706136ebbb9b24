#!/usr/bin/env bash
# Benchmark of orvena-search at several corpus sizes (generated stories spread over five years,
# their words drawn from the demo corpus). At each size it replays a query mix of many users'
# Insights (orvena-search-bench mix: one to three keywords with a long tail, the four time
# windows, the app's filters) with wrk against the service with its cache and without
# it, replays the same mix on one connection with the best single SQL query for each answer
# (the raw reference; also by window, and without the windows for comparison), and prints the
# cache's hit rate, resident memory, and how p50 and p99 grow from one size to the next.
# Beside it, in one process and the same run, Xapian (orvena-search-peer) indexed from the same
# stories answers the whole mix warm, and evenly spread paths of it cold (the page cache of
# both indexes' files evicted before each search); recall@10 between the two.
#   run_bench.sh [BUILD_DIR [--index-only]]   (default: the repository's build folder)
# Environment: ORVENA_BENCH_SIZES ("10000 100000 1000000"), ORVENA_BENCH_SECONDS (15),
# ORVENA_BENCH_SECONDS_ONE (seconds of the one-connection run, 60, so that it covers the mix),
# ORVENA_BENCH_COLD (cold searches per engine, 1000).
# Generated indexes (the service's and Xapian's) are kept under BUILD_DIR/bench/server/cache
# and reused by later runs.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build}
"$root/scripts/deps.sh" --extra
sizes=${ORVENA_BENCH_SIZES:-10000 100000 1000000}
seconds=${ORVENA_BENCH_SECONDS:-15}
secondsOne=${ORVENA_BENCH_SECONDS_ONE:-60}
cold=${ORVENA_BENCH_COLD:-1000}
connections=64

# wrk and Xapian (scripts/packages-extra.txt).
"$root/scripts/deps.sh" --extra
# Configured again so that the build finds Xapian when it came after the first configure.
cmake -S "$root" -B "$build" -G Ninja -DORVENA_BUILD_BENCH=ON >/dev/null
cmake --build "$build" -j "${ORVENA_JOBS:-4}" --target orvena-search orvena-search-bench orvena-search-peer >/dev/null
search=$build/server/orvena-search
tool=$build/bench/server/orvena-search-bench
peer=$build/bench/server/orvena-search-peer
demo=$root/server/demo

# Cached indexes are valid while the generator and the index format stay the same.
stories=$( (sed -n '/^\/\/ --- the demo corpus/,/^\/\/ --- the query mix/p' "$root/bench/server/benchTool.cpp"; cat "$demo"/*.jsonl) |
  md5sum | cut -c1-10)
version=$( (echo "$stories"; grep -h 'kSchemaVersion =' "$root/server/sqliteIndex.cpp") | md5sum | cut -c1-10)
# Xapian's index, while the stories and the way the peer indexes stay the same.
peerVersion=$( (echo "$stories"; sed -n '/^int index(/,/^\/\/ The files an engine reads/p' "$root/bench/server/xapianPeer.cpp") |
  md5sum | cut -c1-10)
cache=$build/bench/server/cache
mkdir -p "$cache"

work=$(mktemp -d "${TMPDIR:-/tmp}/orvena-search-bench.XXXXXX")
servers=()
cleanup() {
  for pid in "${servers[@]}"; do kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

now() { date +%s.%N; }
value() { sed -n "s/^$1=//p" <<<"$2"; }
ms() { awk -v us="$1" 'BEGIN { printf "%.3f", us / 1000 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }
verdict() { awk -v v="$1" -v lim="$2" 'BEGIN { print (v <= lim ? "met" : "NOT met") }'; }
rss_mb() { awk '/^VmRSS/ { printf "%.1f", $2 / 1024 }' "/proc/$1/status"; }

served_pid=""
serve() {  # serve DB LOG EXTRA-ARGS...: starts the service on a free port, sets $served_port and $served_pid
  local db=$1 log=$2
  shift 2
  "$search" serve --db "$db" --port 0 "$@" >"$log" 2>&1 &
  served_pid=$!
  servers+=("$served_pid")
  served_port=""
  for _ in $(seq 300); do
    served_port=$(sed -n 's|.* on http://127\.0\.0\.1:\([0-9]*\)$|\1|p' "$log")
    if [ -n "$served_port" ] && (exec 3<>"/dev/tcp/127.0.0.1/$served_port") 2>/dev/null; then return 0; fi
    sleep 0.1
  done
  echo "run_bench.sh: the service did not start" >&2
  cat "$log" >&2
  exit 1
}

stop() {  # stop PID: SIGTERM and wait
  kill -TERM "$1"
  wait "$1" || true
}

run_wrk() {  # run_wrk PORT THREADS CONNECTIONS SECONDS: prints key=value lines
  MIX=$work/mix.txt wrk -t"$2" -c"$3" -d"$4"s --timeout 5s -s "$root/bench/server/insights.lua" "http://127.0.0.1:$1" |
    grep -E '^[a-z0-9_]+=' || true
}

index_for() {  # index_for N: the cached index of N stories, generated and ingested when missing
  local n=$1 db=$cache/stories-$1-$version.db
  if [ ! -f "$db" ]; then
    echo "  generating $n stories ..." >&2
    "$tool" corpus "$n" "$work/corpus.jsonl" "$demo"
    printf '{"sources": [{"file": "corpus.jsonl"}]}\n' >"$work/manifest.json"
    echo "  ingesting ..." >&2
    local start
    start=$(now)
    "$search" ingest --db "$db.building" "$work/manifest.json" >"$work/ingest.log"
    awk -v a="$start" -v b="$(now)" -v n="$n" 'BEGIN { printf "%.1f s, %.0f stories/s\n", b - a, n / (b - a) }' >"$db.ingest"
    rm -f "$work/corpus.jsonl"
    mv "$db.building" "$db"
  fi
  echo "$db"
}

peer_index_for() {  # peer_index_for N DB: Xapian's index of the same stories, made when missing
  local dir=$cache/xapian-$1-$peerVersion
  if [ ! -d "$dir" ]; then
    echo "  indexing the same stories with Xapian ..." >&2
    "$peer" index "$2" "$dir" >"$dir.index"
  fi
  echo "$dir"
}

# run_bench.sh BUILD_DIR --index-only: makes the indexes of the sizes when missing and prints
# their paths (run_pg_bench.sh compares against them).
if [ "${2:-}" = "--index-only" ]; then
  for n in $sizes; do index_for "$n"; done
  exit 0
fi

load_before=$(cut -d' ' -f1-3 /proc/loadavg)
echo "Query mix ..."
mixout=$("$tool" mix 100000 "$work/mix.txt" "$demo")
repeat=$(value mix_repeat "$mixout")
distinct=$(value mix_distinct "$mixout")

declare -A fig
for n in $sizes; do
  echo "$n stories:"
  db=$(index_for "$n")
  fig[$n.ingest]=$(cat "$db.ingest" 2>/dev/null || echo "unknown")
  fig[$n.mb]=$(du -m "$db" | cut -f1)

  echo "  with the cache ..."
  serve "$db" "$work/cached.log"
  pid=$served_pid
  sleep 0.5
  fig[$n.rss_idle]=$(rss_mb "$pid")
  run_wrk "$served_port" 4 "$connections" 2 >/dev/null
  out=$(run_wrk "$served_port" 4 "$connections" "$seconds")
  fig[$n.rss_load]=$(rss_mb "$pid")
  for k in rps p50_us p99_us errors requests; do fig[$n.c_$k]=$(value "$k" "$out"); done
  stop "$pid"
  fig[$n.hits]=$(sed -n 's/.*match cache: \([0-9]*\) hits.*/\1/p' "$work/cached.log")
  fig[$n.misses]=$(sed -n 's/.*hits, \([0-9]*\) misses.*/\1/p' "$work/cached.log")

  echo "  without it (--cache-mb 0) ..."
  serve "$db" "$work/uncached.log" --cache-mb 0
  pid=$served_pid
  sleep 0.5
  fig[$n.rss_idle0]=$(rss_mb "$pid")
  out=$(run_wrk "$served_port" 1 1 "$secondsOne")
  for k in p50_us p99_us requests; do fig[$n.one_$k]=$(value "$k" "$out"); done
  out=$(run_wrk "$served_port" 4 "$connections" "$seconds")
  fig[$n.rss_load0]=$(rss_mb "$pid")
  for k in rps p50_us p99_us errors requests; do fig[$n.u_$k]=$(value "$k" "$out"); done
  stop "$pid"

  echo "  raw reference, one connection ..."
  out=$("$tool" raw "$db" "$work/mix.txt" 5)
  for k in p50_us p99_us queries week_p50_us month_p50_us months3_p50_us months6_p50_us; do
    fig[$n.raw_$k]=$(value "raw_$k" "$out")
  done
  echo "  the same queries over the whole corpus ..."
  out=$("$tool" raw "$db" "$work/mix.txt" 5 whole)
  for k in p50_us p99_us queries; do fig[$n.whole_$k]=$(value "whole_$k" "$out"); done
  echo "  the service's answer beside the store's search ..."
  out=$("$tool" answer "$db" "$work/mix.txt" 5)
  for k in queries alone_p50_us alone_p99_us matched_p50_us matched_p99_us muted_p50_us muted_p99_us; do
    fig[$n.answer_$k]=$(value "answer_$k" "$out")
  done
  out=$("$tool" check "$db" "$work/mix.txt" 1000)
  fig[$n.same]="$(value check_same "$out") of $(value check_of "$out")"

  xdir=$(peer_index_for "$n" "$db")
  fig[$n.x_ingest]=$(awk -F= '/xapian_index_s/ { i = $2 } /xapian_compact_s/ { c = $2 } END { printf "%s s and %s s to compact", i, c }' "$xdir.index")
  echo "  beside Xapian, in process ..."
  fig[$n.peer]=$("$peer" compare "$db" "$xdir" "$work/mix.txt" "$cold")
done
p() { value "$1" "${fig[$2.peer]}"; }

cat <<HEAD

orvena-search benchmark ($(nproc) cores; load average before the run: $load_before, after: $(cut -d' ' -f1-3 /proc/loadavg))
query mix: 100,000 searches of $distinct distinct Insights (a tenth the two default ones; $(awk -v r="$repeat" 'BEGIN { printf "%.1f%%", 100 * r }') of the
requests repeat an earlier one; keywords from the commonest title words, title pairs, and any word of the
text and of its long tail alike), replayed by
wrk with 4 threads; times are per request, in ms; the raw reference is the best single SQL query
for the same answer on one connection (rowid range of the window, filters on the keys, LIMIT 20).
HEAD
prev=""
for n in $sizes; do
  hits=${fig[$n.hits]:-0}; misses=${fig[$n.misses]:-0}
  cat <<SIZE

$n stories over five years (index ${fig[$n.mb]} MB; ingest ${fig[$n.ingest]})
  with the cache, -c$connections ${seconds}s:    $(printf '%.0f' "${fig[$n.c_rps]}") requests/s, p50 $(ms "${fig[$n.c_p50_us]}"), p99 $(ms "${fig[$n.c_p99_us]}"), errors ${fig[$n.c_errors]} of ${fig[$n.c_requests]}
  cache hit rate:               $(awk -v h="$hits" -v m="$misses" 'BEGIN { printf "%.1f%%", (h + m > 0 ? 100 * h / (h + m) : 0) }') ($hits hits, $misses misses of postings list parts)
  without the cache, -c1 ${secondsOne}s:   p50 $(ms "${fig[$n.one_p50_us]}"), p99 $(ms "${fig[$n.one_p99_us]}") (${fig[$n.one_requests]} requests: $(awk -v r="${fig[$n.one_requests]}" 'BEGIN { print (r >= 100000 ? "the whole mix" : "NOT the whole mix") }'))
  without the cache, -c$connections ${seconds}s: $(printf '%.0f' "${fig[$n.u_rps]}") requests/s, p50 $(ms "${fig[$n.u_p50_us]}"), p99 $(ms "${fig[$n.u_p99_us]}"), errors ${fig[$n.u_errors]} of ${fig[$n.u_requests]}
  raw reference, 1 connection:  p50 $(ms "${fig[$n.raw_p50_us]}"), p99 $(ms "${fig[$n.raw_p99_us]}") (${fig[$n.raw_queries]} queries; same answer as the service for ${fig[$n.same]} paths)
  raw p50 by window:            week $(ms "${fig[$n.raw_week_p50_us]}"), month $(ms "${fig[$n.raw_month_p50_us]}"), 3 months $(ms "${fig[$n.raw_months3_p50_us]}"), 6 months $(ms "${fig[$n.raw_months6_p50_us]}")
  raw without the windows:      p50 $(ms "${fig[$n.whole_p50_us]}"), p99 $(ms "${fig[$n.whole_p99_us]}") (the whole corpus scored, as before keys followed time)
  the answer in process, no cache (${fig[$n.answer_queries]} paths): the store's search alone p50 $(ms "${fig[$n.answer_alone_p50_us]}"), p99 $(ms "${fig[$n.answer_alone_p99_us]}"); with the keywords each story matched p50 $(ms "${fig[$n.answer_matched_p50_us]}"), p99 $(ms "${fig[$n.answer_matched_p99_us]}"); and two muted entries p50 $(ms "${fig[$n.answer_muted_p50_us]}"), p99 $(ms "${fig[$n.answer_muted_p99_us]}")
  uncached -c1 p50 / raw p50:   $(ratio "${fig[$n.one_p50_us]}" "${fig[$n.raw_p50_us]}")
  resident memory:              idle ${fig[$n.rss_idle]} MB, after the cached load ${fig[$n.rss_load]} MB; without the cache idle ${fig[$n.rss_idle0]} MB, after load ${fig[$n.rss_load0]} MB
  beside Xapian, in process, one search at a time, the whole mix ($(p mix_paths "$n") paths) on each; warm: both indexes' files read first
    orvena with its cache:      p50 $(ms "$(p orvena_cached_p50_us "$n")"), p99 $(ms "$(p orvena_cached_p99_us "$n")")
    orvena, no postings cache:  p50 $(ms "$(p orvena_warm_p50_us "$n")"), p99 $(ms "$(p orvena_warm_p99_us "$n")")
    Xapian:                     p50 $(ms "$(p xapian_warm_p50_us "$n")"), p99 $(ms "$(p xapian_warm_p99_us "$n")")
    orvena (no cache) / Xapian: p50 $(ratio "$(p orvena_warm_p50_us "$n")" "$(p xapian_warm_p50_us "$n")"), p99 $(ratio "$(p orvena_warm_p99_us "$n")" "$(p xapian_warm_p99_us "$n")")
    keywords split into phrases ($(p orvena_warm_phrase_queries "$n") searches): orvena p50 $(ms "$(p orvena_warm_phrase_p50_us "$n")"), p99 $(ms "$(p orvena_warm_phrase_p99_us "$n")"); Xapian p50 $(ms "$(p xapian_warm_phrase_p50_us "$n")"), p99 $(ms "$(p xapian_warm_phrase_p99_us "$n")")
    cold, $(p orvena_cold_queries "$n") paths, both indexes evicted before each search: orvena p50 $(ms "$(p orvena_cold_p50_us "$n")"), p99 $(ms "$(p orvena_cold_p99_us "$n")"); Xapian p50 $(ms "$(p xapian_cold_p50_us "$n")"), p99 $(ms "$(p xapian_cold_p99_us "$n")"); orvena / Xapian p50 $(ratio "$(p orvena_cold_p50_us "$n")" "$(p xapian_cold_p50_us "$n")"), p99 $(ratio "$(p orvena_cold_p99_us "$n")" "$(p xapian_cold_p99_us "$n")")
    cold, read calls per search (one a page fetched): orvena mean $(p orvena_cold_reads_mean "$n"), p99 $(p orvena_cold_reads_p99 "$n"); Xapian mean $(p xapian_cold_reads_mean "$n"), p99 $(p xapian_cold_reads_p99 "$n")
    recall@10 (of orvena's top 10, the share in Xapian's): $(p recall10 "$n") over $(p recall10_searches "$n") distinct searches; the same top set for $(p same_top_set "$n")
    index on disk: orvena $(awk -v b="$(p orvena_index_bytes "$n")" 'BEGIN { printf "%.0f", b / 1048576 }') MB, Xapian $(awk -v b="$(p xapian_index_bytes "$n")" 'BEGIN { printf "%.0f", b / 1048576 }') MB; Xapian's index took ${fig[$n.x_ingest]}
SIZE
  if [ -n "$prev" ]; then
    cat <<GROWTH
  growth from $prev stories (x$(ratio "$n" "$prev") stories): uncached -c1 p50 x$(ratio "${fig[$n.one_p50_us]}" "${fig[$prev.one_p50_us]}"), p99 x$(ratio "${fig[$n.one_p99_us]}" "${fig[$prev.one_p99_us]}"); uncached -c$connections p50 x$(ratio "${fig[$n.u_p50_us]}" "${fig[$prev.u_p50_us]}"), p99 x$(ratio "${fig[$n.u_p99_us]}" "${fig[$prev.u_p99_us]}"); cached -c$connections p50 x$(ratio "${fig[$n.c_p50_us]}" "${fig[$prev.c_p50_us]}"), p99 x$(ratio "${fig[$n.c_p99_us]}" "${fig[$prev.c_p99_us]}"); raw p50 x$(ratio "${fig[$n.raw_p50_us]}" "${fig[$prev.raw_p50_us]}"), p99 x$(ratio "${fig[$n.raw_p99_us]}" "${fig[$prev.raw_p99_us]}")
GROWTH
  fi
  prev=$n
done

# The targets, at the largest size measured against the one before it.
big=${sizes##* }
mid=$(awk '{ print (NF > 1 ? $(NF - 1) : $NF) }' <<<"$sizes")
growth=$(ratio "${fig[$big.one_p50_us]}" "${fig[$mid.one_p50_us]}")
toraw=$(ratio "${fig[$big.one_p50_us]}" "${fig[$big.raw_p50_us]}")
echo
echo "targets without the cache, $big stories:"
echo "  -c1 p50 at most 2 x that at $mid stories:  x$growth, $(verdict "$growth" 2)"
echo "  -c1 p50 at most 1.5 x the raw reference:  x$toraw, $(verdict "$toraw" 1.5)"
echo "  -c$connections errors 0:                          ${fig[$big.u_errors]}, $( [ "${fig[$big.u_errors]}" = 0 ] && echo met || echo "NOT met")"
echo "  -c$connections p99 at most 50 ms ($(nproc) cores):    $(ms "${fig[$big.u_p99_us]}") ms, $(verdict "$(ms "${fig[$big.u_p99_us]}")" 50)"
for n in $sizes; do
  echo "  idle resident memory under 100 MB at $n:  ${fig[$n.rss_idle]} MB, $(verdict "${fig[$n.rss_idle]}" 100)"
done
echo "targets beside Xapian:"
for n in $sizes; do
  echo "  cold p99 at most Xapian's at $n:  $(ms "$(p orvena_cold_p99_us "$n")") against $(ms "$(p xapian_cold_p99_us "$n")") ms, $(verdict "$(p orvena_cold_p99_us "$n")" "$(p xapian_cold_p99_us "$n")")"
done
echo "  phrase keywords p99 at most 5 ms warm at $big:  $(ms "$(p orvena_warm_phrase_p99_us "$big")") ms, $(verdict "$(ms "$(p orvena_warm_phrase_p99_us "$big")")" 5)"
