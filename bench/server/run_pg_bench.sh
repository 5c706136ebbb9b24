#!/usr/bin/env bash
# Benchmark of the PostgreSQL store beside the SQLite index, in one run. At each size it starts
# a PostgreSQL primary and a streaming replica of its own (temporary folders, free loopback
# ports), ingests the same generated stories as run_bench.sh into the primary (then orders
# its stories table by key, as stories ingested as they are published would lie), checks that the
# store's top 20 are the SQLite index's for distinct paths of the mix, times both stores' answers
# in one process, path by path, replays the mix with wrk
# against `serve --store` and `serve --db` (one connection, then 64; one connection again with
# the postings caches of both), and then against two
# `serve` processes, one on the primary and one on the replica, beside one alone.
#   run_pg_bench.sh [BUILD_DIR]     (default: the repository's build folder)
# Environment: ORVENA_BENCH_SIZES ("100000"), ORVENA_BENCH_SECONDS (15),
# ORVENA_BENCH_SECONDS_ONE (60), ORVENA_BENCH_SECONDS_BESIDE (30: both stores in process),
# ORVENA_POSTGRES_BIN (the newest installed server's bin folder),
# ORVENA_PG_KEEP (a folder that keeps each size's primary and replica after the run, and whose
# clusters a later run serves again instead of ingesting; by default they are temporary).
# The SQLite indexes come from run_bench.sh's cache, made there when missing; one that another
# run is still building there is waited for.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build}
sizes=${ORVENA_BENCH_SIZES:-100000}
seconds=${ORVENA_BENCH_SECONDS:-15}
secondsOne=${ORVENA_BENCH_SECONDS_ONE:-60}
secondsBeside=${ORVENA_BENCH_SECONDS_BESIDE:-30}
connections=64
keep=${ORVENA_PG_KEEP:-}
if [ -n "$keep" ]; then
  mkdir -p "$keep"
  keep=$(cd "$keep" && pwd)
  chmod 755 "$keep"
fi

"$root/scripts/deps.sh" --extra
cmake -S "$root" -B "$build" -G Ninja -DORVENA_BUILD_BENCH=ON >/dev/null
cmake --build "$build" -j "${ORVENA_JOBS:-4}" --target orvena-search orvena-search-bench >/dev/null
search=$build/server/orvena-search
tool=$build/bench/server/orvena-search-bench
demo=$root/server/demo
pgbin=${ORVENA_POSTGRES_BIN:-$(ls -d /usr/lib/postgresql/*/bin | sort -V | tail -n 1)}

work=$(mktemp -d "${TMPDIR:-/tmp}/orvena-pg-bench.XXXXXX")
chmod 755 "$work"
mkdir -m 700 "$work/sockets"
pids=()
clusters=()
# The servers run under runuser, which does not pass a signal on: pg_ctl stops them.
stop_clusters() {
  for dir in "${clusters[@]}"; do as_pg "$pgbin/pg_ctl" -D "$dir" -m fast -w stop >/dev/null 2>&1 || true; done
  clusters=()
}
cleanup() {
  stop_clusters
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

# PostgreSQL refuses to run as root: then it runs as nobody.
as_pg() { if [ "$(id -u)" -eq 0 ]; then runuser -u nobody -- "$@"; else "$@"; fi; }
pg_dir() {  # pg_dir DIR: an empty folder the server's user owns
  mkdir -m 700 "$1"
  if [ "$(id -u)" -eq 0 ]; then chown nobody "$1"; fi
}
if [ "$(id -u)" -eq 0 ]; then chown nobody "$work/sockets"; fi
free_port() {
  local p
  while :; do
    p=$((20000 + RANDOM % 20000))
    (exec 3<>"/dev/tcp/127.0.0.1/$p") 2>/dev/null || { echo "$p"; return; }
  done
}
start_pg() {  # start_pg DIR PORT: runs the server of DIR in the background
  as_pg "$pgbin/postgres" -D "$1" -p "$2" -k "$work/sockets" -c listen_addresses=127.0.0.1 -c fsync=off \
    -c shared_buffers=1GB -c max_connections=300 >"$1.log" 2>&1 &
  pids+=("$!")
  clusters+=("$1")
  for _ in $(seq 300); do
    "$pgbin/pg_isready" -q -h 127.0.0.1 -p "$2" && return 0
    sleep 0.1
  done
  echo "run_pg_bench.sh: PostgreSQL did not start" >&2
  cat "$1.log" >&2
  exit 1
}

value() { sed -n "s/^$1=//p" <<<"$2"; }
# Feeds bring stories about as they are published, so that the table holds them in about the
# order of their keys, as the SQLite index does; the generated corpus comes in no order of
# time. Ordered again, the stories of an answer share pages, as they would.
cluster_stories() {
  local start
  start=$(date +%s.%N)
  "$pgbin/psql" -h 127.0.0.1 -p "$pport" -U orvena -d news -qc "CLUSTER stories USING stories_by_key" -c "ANALYZE stories"
  clustered=$(awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { printf "%.1f", b - a }')
}
# busy BEFORE SPAN...: the busy share of each span of cores ("3-5") since BEFORE (/proc/stat's cpu lines)
busy() {
  local before=$1
  shift
  for span in "$@"; do
    awk -v lo="${span%-*}" -v hi="${span#*-}" -v before="$before" '
      BEGIN { n = split(before, lines, "\n"); for (i = 1; i <= n; i++) { split(lines[i], f, " "); id = substr(f[1], 4) + 0; t = 0; for (j = 2; j <= 9; j++) t += f[j]; idle0[id] = f[5] + f[6]; total0[id] = t } }
      /^cpu[0-9]/ { id = substr($1, 4) + 0; if (id < lo || id > hi) next; t = 0; for (j = 2; j <= 9; j++) t += $j; dt += t - total0[id]; di += $5 + $6 - idle0[id] }
      END { printf "%.0f%%", (dt > 0 ? 100 * (dt - di) / dt : 0) }' /proc/stat
    printf ' '
  done
}
ms() { awk -v us="$1" 'BEGIN { printf "%.3f", us / 1000 }'; }
day_of() { echo $(($(date -d "$(date -d "@$1" +%F) 00:00:00 UTC" +%s) / 86400)); }  # local day of a time, as a number
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }
verdict() { awk -v v="$1" -v lim="$2" 'BEGIN { print (v <= lim ? "met" : "NOT met") }'; }

pin=()      # a command that serve runs the service under (taskset)
serve() {  # serve LOG ARGS...: starts the service on a free port, sets $served_port and $served_pid
  local log=$1
  shift
  "${pin[@]}" "$search" serve --port 0 "$@" >"$log" 2>&1 &
  served_pid=$!
  pids+=("$served_pid")
  served_port=""
  for _ in $(seq 600); do
    served_port=$(sed -n 's|.* on http://127\.0\.0\.1:\([0-9]*\)$|\1|p' "$log")
    if [ -n "$served_port" ] && (exec 3<>"/dev/tcp/127.0.0.1/$served_port") 2>/dev/null; then return 0; fi
    sleep 0.1
  done
  echo "run_pg_bench.sh: the service did not start" >&2
  cat "$log" >&2
  exit 1
}
stop() { kill -TERM "$1"; wait "$1" || true; }
run_wrk() {  # run_wrk PORT THREADS CONNECTIONS SECONDS
  MIX=$work/mix.txt wrk -t"$2" -c"$3" -d"$4"s --timeout 5s -s "$root/bench/server/insights.lua" "http://127.0.0.1:$1" |
    grep -E '^[a-z0-9_]+=' || true
}
load() {  # load PORT...: one wrk run per port at once, 64 connections shared; prints the summed rate
  local outs=() p i=0 each=$((connections / $#))
  for p in "$@"; do
    run_wrk "$p" 2 "$each" "$seconds" >"$work/load.$i" &
    outs+=("$!")
    i=$((i + 1))
  done
  wait "${outs[@]}"
  cat "$work"/load.* | awk -F= '/^rps=/ { s += $2 } END { printf "%.0f", s }'
  rm -f "$work"/load.*
}

echo "Query mix ..."
"$tool" mix 100000 "$work/mix.txt" "$demo" >/dev/null
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
report=""
for n in $sizes; do
  echo "$n stories:"
  clusterDir=${keep:-$work}
  primary=$clusterDir/primary-$n replica=$clusterDir/replica-$n
  pport=$(free_port)
  uri="postgresql://orvena@127.0.0.1:$pport/news"
  if [ -n "$keep" ] && [ -f "$clusterDir/ingest-$n" ]; then
    echo "  the kept primary, brought up to date, and a new replica of it ..."
    start_pg "$primary" "$pport"
    # An ingest of nothing makes what a newer store version adds (the replica follows below).
    printf '{"sources": []}\n' >"$work/nothing.json"
    start=$(date +%s.%N)
    "$search" ingest --store "$uri" "$work/nothing.json" >"$work/upgrade.log" 2>&1
    ingest="$(cat "$clusterDir/ingest-$n") (an earlier run's; brought up to date in $(awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { printf "%.1f", b - a }') s)"
    cluster_stories
    rm -rf "$replica"
    pg_dir "$replica"
    as_pg "$pgbin/pg_basebackup" -h 127.0.0.1 -p "$pport" -U orvena -D "$replica" -R -X stream -c fast >"$work/basebackup.log" 2>&1
  else
    rm -rf "$primary" "$replica"
    pg_dir "$primary"
    as_pg "$pgbin/initdb" -D "$primary" -A trust -U orvena -E UTF8 >"$work/initdb.log" 2>&1
    start_pg "$primary" "$pport"
    as_pg "$pgbin/createdb" -h 127.0.0.1 -p "$pport" -U orvena news

    # Before the SQLite index is needed: another run may still be building it.
    echo "  generating and ingesting into PostgreSQL ..."
    "$tool" corpus "$n" "$work/corpus.jsonl" "$demo"
    printf '{"sources": [{"file": "corpus.jsonl"}]}\n' >"$work/manifest.json"
    start=$(date +%s.%N)
    "$search" ingest --store "$uri" "$work/manifest.json" >"$work/ingest.log" 2>&1
    ingest=$(awk -v a="$start" -v b="$(date +%s.%N)" -v n="$n" 'BEGIN { printf "%.1f s, %.0f stories/s", b - a, n / (b - a) }')
    rm -f "$work/corpus.jsonl"

    cluster_stories
    echo "  a streaming replica ..."
    pg_dir "$replica"
    as_pg "$pgbin/pg_basebackup" -h 127.0.0.1 -p "$pport" -U orvena -D "$replica" -R -X stream -c fast >"$work/basebackup.log" 2>&1
    [ -z "$keep" ] || echo "$ingest" >"$clusterDir/ingest-$n"
  fi
  pgmb=$("$pgbin/psql" -h 127.0.0.1 -p "$pport" -U orvena -d news -Atc "SELECT pg_database_size('news') / 1048576")
  rport=$(free_port)
  start_pg "$replica" "$rport"
  ruri="postgresql://orvena@127.0.0.1:$rport/news"

  echo "  the SQLite index ..."
  cached=$build/bench/server/cache
  while compgen -G "$cached/stories-$n-*.db.building" >/dev/null; do sleep 10; done
  db=$(ORVENA_BENCH_SIZES=$n "$root/bench/server/run_bench.sh" "$build" --index-only 2>/dev/null | tail -n 1)
  [ -f "$db" ] || { echo "run_pg_bench.sh: no SQLite index of $n stories" >&2; exit 1; }
  # The corpus dates its stories by days before the day of the ingest, so an index ingested
  # on another day than the store holds each story a day or more apart, and the mix's windows
  # cut the two differently. Then the same stories go into an index of this run's, their ages
  # moved by the days between.
  pgNewest=$("$pgbin/psql" -h 127.0.0.1 -p "$pport" -U orvena -d news -Atc "SELECT max(published) FROM stories")
  sqlNewest=$(sqlite3 "$db" "SELECT max(published) FROM stories")
  if [ "$(day_of "$pgNewest")" != "$(day_of "$sqlNewest")" ]; then
    moved=$(( $(day_of "$(date +%s)") - $(day_of "$pgNewest") ))
    echo "  the SQLite index was ingested on another day than the store: the same stories, $moved days older, into one of this run's ..."
    "$tool" corpus "$n" "$work/corpus.jsonl" "$demo"
    awk -v d="$moved" '{ if (match($0, /"age_days":[0-9]+/)) $0 = substr($0, 1, RSTART + 10) (substr($0, RSTART + 11, RLENGTH - 11) + d) substr($0, RSTART + RLENGTH); print }' \
      "$work/corpus.jsonl" >"$work/corpus-moved.jsonl"
    rm -f "$work/corpus.jsonl"
    printf '{"sources": [{"file": "corpus-moved.jsonl"}]}\n' >"$work/manifest-moved.json"
    db=$work/stories-$n.db
    "$search" ingest --db "$db" "$work/manifest-moved.json" >"$work/sqlite-ingest.log" 2>&1
    rm -f "$work/corpus-moved.jsonl"
  fi

  echo "  comparing answers ..."
  out=$("$tool" same "$db" "$uri" "$work/mix.txt" 2000)
  same="$(value same_equal "$out") equal and $(value same_ties "$out") equal but for ties, of $(value same_of "$out")"
  sameShare=$(awk -v a="$(value same_equal "$out")" -v b="$(value same_ties "$out")" -v n="$(value same_of "$out")" 'BEGIN { printf "%.3f", (a + b) / n }')

  # The same answers in this process, path by path: what a request costs each store without
  # HTTP, whose share of the time flatters the ratio under load.
  echo "  both stores in process ..."
  inproc=$("$tool" beside "$db" "$ruri" "$work/mix.txt" "$secondsBeside")
  inRatio=$(ratio "$(value beside_other_p50_us "$inproc")" "$(value beside_default_p50_us "$inproc")")

  echo "  the SQLite index, one connection then $connections ..."
  serve "$work/sqlite.log" --db "$db" --cache-mb 0
  s1=$(run_wrk "$served_port" 1 1 "$secondsOne")
  s64=$(run_wrk "$served_port" 4 "$connections" "$seconds")
  stop "$served_pid"
  serve "$work/sqlite-cached.log" --db "$db"
  sc1=$(run_wrk "$served_port" 1 1 "$secondsOne")
  stop "$served_pid"
  echo "  the PostgreSQL store (replica), one connection then $connections ..."
  serve "$work/pg-cached.log" --store "$ruri"
  pc1=$(run_wrk "$served_port" 1 1 "$secondsOne")
  stop "$served_pid"
  serve "$work/pg.log" --store "$ruri" --cache-mb 0
  one=$served_port
  run_wrk "$one" 4 "$connections" 2 >/dev/null
  p1=$(run_wrk "$one" 1 1 "$secondsOne")
  p64=$(run_wrk "$one" 4 "$connections" "$seconds")
  echo "  one serve process, then two (primary and replica) ..."
  rps1=$(load "$one")
  serve "$work/pg2.log" --store "$uri" --cache-mb 0
  two=$served_port
  run_wrk "$two" 4 "$connections" 2 >/dev/null
  rps2=$(load "$one" "$two")
  stop "$served_pid"

  # The same on disjoint cores: wrk, each serve process and each PostgreSQL server on its own,
  # with how busy each group was, to tell what bounds the throughput.
  pinned="not measured (fewer than 5 cores)"
  if [ "$(nproc)" -ge 5 ]; then
    echo "  the same on disjoint cores ..."
    g=$(($(nproc) / 5))
    span() { echo "$(($1 * g))-$(($1 * g + g - 1))"; }
    cW=$(span 0) cS1=$(span 1) cS2=$(span 2) cR=$(span 3) cP="$((4 * g))-$(($(nproc) - 1))"
    # New sessions are forked from the postmaster and keep its cores.
    taskset -a -cp "$cR" "$(head -n 1 "$replica/postmaster.pid")" >/dev/null
    taskset -a -cp "$cP" "$(head -n 1 "$primary/postmaster.pid")" >/dev/null
    pin=(taskset -c "$cS1")
    serve "$work/pin1.log" --store "$ruri" --cache-mb 0
    p1port=$served_port p1pid=$served_pid
    pin=(taskset -c "$cS2")
    serve "$work/pin2.log" --store "$uri" --cache-mb 0
    p2port=$served_port p2pid=$served_pid
    pin=()
    wrk_unpinned=$(command -v wrk)
    wrk() { taskset -c "$cW" "$wrk_unpinned" "$@"; }
    run_wrk "$p1port" 2 "$connections" 2 >/dev/null
    run_wrk "$p2port" 2 "$connections" 2 >/dev/null
    busy_before=$(grep '^cpu[0-9]' /proc/stat)
    prps1=$(load "$p1port")
    busy1=$(busy "$busy_before" "$cW" "$cS1" "$cR")
    busy_before=$(grep '^cpu[0-9]' /proc/stat)
    prps2=$(load "$p1port" "$p2port")
    busy2=$(busy "$busy_before" "$cW" "$cS1" "$cS2" "$cR" "$cP")
    unset -f wrk
    stop "$p1pid"
    stop "$p2pid"
    pinned="one (replica) $prps1 requests/s, two $prps2 requests/s (x$(ratio "$prps2" "$prps1"))
    cores: wrk $cW, serve on the replica $cS1, serve on the primary $cS2, replica $cR, primary $cP
    busy with one: wrk $(cut -d' ' -f1 <<<"$busy1"), serve $(cut -d' ' -f2 <<<"$busy1"), replica $(cut -d' ' -f3 <<<"$busy1")
    busy with two: wrk $(cut -d' ' -f1 <<<"$busy2"), serves $(cut -d' ' -f2 <<<"$busy2") and $(cut -d' ' -f3 <<<"$busy2"), replica $(cut -d' ' -f4 <<<"$busy2"), primary $(cut -d' ' -f5 <<<"$busy2")"
  fi

  block="
$n stories (SQLite index $(du -m "$db" | cut -f1) MB; PostgreSQL database ${pgmb} MB, ingest $ingest, stories ordered by key in $clustered s, fsync off)
  top 20 as the SQLite index's:   $same distinct paths ($sameShare)
  SQLite index, -c1 ${secondsOne}s:       p50 $(ms "$(value p50_us "$s1")"), p99 $(ms "$(value p99_us "$s1")") ($(value requests "$s1") requests)
  PostgreSQL store, -c1 ${secondsOne}s:   p50 $(ms "$(value p50_us "$p1")"), p99 $(ms "$(value p99_us "$p1")") ($(value requests "$p1") requests); p50 x$(ratio "$(value p50_us "$p1")" "$(value p50_us "$s1")") the SQLite index's over HTTP, x$inRatio in process
  in process, no caches, ${secondsBeside}s ($(value beside_queries "$inproc") paths each, in turns): SQLite index p50 $(ms "$(value beside_default_p50_us "$inproc")"), p99 $(ms "$(value beside_default_p99_us "$inproc")"); PostgreSQL store (replica) p50 $(ms "$(value beside_other_p50_us "$inproc")"), p99 $(ms "$(value beside_other_p99_us "$inproc")"); p50 x$inRatio
  with their caches (256 MB), -c1 ${secondsOne}s: SQLite index p50 $(ms "$(value p50_us "$sc1")"), p99 $(ms "$(value p99_us "$sc1")"); PostgreSQL store p50 $(ms "$(value p50_us "$pc1")"), p99 $(ms "$(value p99_us "$pc1")"); p50 x$(ratio "$(value p50_us "$pc1")" "$(value p50_us "$sc1")")
  SQLite index, -c$connections ${seconds}s:     $(value rps "$s64") requests/s, p50 $(ms "$(value p50_us "$s64")"), p99 $(ms "$(value p99_us "$s64")"), errors $(value errors "$s64") of $(value requests "$s64")
  PostgreSQL store, -c$connections ${seconds}s: $(value rps "$p64") requests/s, p50 $(ms "$(value p50_us "$p64")"), p99 $(ms "$(value p99_us "$p64")"), errors $(value errors "$p64") of $(value requests "$p64")
  serve processes on the store, -c$connections in all: one (replica) $rps1 requests/s, two (primary and replica) $rps2 requests/s
  the same on disjoint cores: $pinned
  targets: answers 95%: $(verdict "0.95" "$sameShare"); -c1 p50 at most 3 x: $(verdict "$(ratio "$(value p50_us "$p1")" "$(value p50_us "$s1")")" 3), in process: $(verdict "$inRatio" 3); -c$connections p99 at most 50 ms: $(verdict "$(ms "$(value p99_us "$p64")")" 50)
"
  report+=$block
  stop_clusters
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; done
  pids=()
  # The size's figures at once too, so that a later size that fails leaves them.
  echo "$block" >&2
  [ -n "$keep" ] || rm -rf "$primary" "$replica"
done

cat <<HEAD

orvena-search on PostgreSQL ($(nproc) cores; load average before the run: $load_before, after: $(cut -d' ' -f1-3 /proc/loadavg))
the mix of run_bench.sh, replayed by wrk; times per request in ms; services without the postings cache
(--cache-mb 0), every process on this one machine.
HEAD
echo "$report"
