#!/usr/bin/env bash
# The window benchmark: the real orvena and a bare Qt widgets window, side by side, under Xvfb.
#   run_window_bench.sh [BUILD_DIR] [SECONDS]
# What it measures, for each program in one run of this script:
# - CPU at rest over SECONDS (default 30): utime + stime from /proc/PID/stat (all threads), as
#   per cent of one core, on the main menu with nothing moving, on the menu with one hint pulsing,
#   on an open map (the tiles float), and on the share compose screen; the bare window also
#   with a hint-sized square fading and sliding, repainted where it changes (--pulse);
# - context switches a second over the same spans: voluntary + nonvoluntary of every thread
#   (/proc/PID/task/*/status);
# - exec to first frame: from just before exec to the end of the window's first paint, which
#   both programs print on stderr (orvena with ORVENA_REPORT_FIRST_FRAME set) on the same
#   clock; 10 runs after one untimed warm-up run, median and range;
# - resident memory (VmRSS) on the menu, on the map and after 10 stories opened from the map.
# The app runs with its own search and social services (started by it, as a user meets it) in a
# temporary home; their processes are not counted. Input is real X input from xdotool.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build}
span=${2:-30}
if [ -z "${ORVENA_WINDOW_BENCH_IN_X:-}" ]; then
  "$root/scripts/deps.sh" --extra
  cmake --build "$build" -j "${ORVENA_JOBS:-4}" --target orvena orvena-sim orvena-search orvena-social \
    orvena-bench-bare-window orvena_images >/dev/null
  export ORVENA_WINDOW_BENCH_IN_X=1
  exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$build" "$span"
fi

app=$build/app/orvena
bare=$build/bench/window/orvena-bench-bare-window
work=$(mktemp -d "${TMPDIR:-/tmp}/orvena-window-bench.XXXXXX")
export HOME=$work/home XDG_DATA_HOME=$work/home/data XDG_STATE_HOME=$work/home/state
mkdir -p "$HOME"
pid=
cleanup() {
  [ -n "$pid" ] && { kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; }
  rm -rf "$work"
}
trap cleanup EXIT
tck=$(getconf CLK_TCK)

cpuTicks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
switches() { cat /proc/"$1"/task/*/status 2>/dev/null | awk '/ctxt_switches/ {s += $2} END {print s}'; }
rssMB() { awk '/VmRSS/ {printf "%.1f", $2 / 1024}' "/proc/$1/status"; }

# CPU (per cent of a core) and context switches a second of process $1 over the span.
rest() {
  local t0 c0 t1 c1
  t0=$(cpuTicks "$1"); c0=$(switches "$1")
  sleep "$span"
  t1=$(cpuTicks "$1"); c1=$(switches "$1")
  awk -v t="$((t1 - t0))" -v c="$((c1 - c0))" -v s="$span" -v k="$tck" \
    'BEGIN {printf "%6.2f %% of a core  %7.1f switches/s", 100 * t / k / s, c / s}'
}

docs() {  # a documents folder; $2: the help hints already pressed (all, or all but the first)
  local d=$work/docs-$1
  rm -rf "$d"; mkdir -p "$d"
  if [ "$2" = all ]; then
    echo '{"pressed":[true,true,true,true,true,true,true,true,true,true]}' >"$d/userInfo.json"
  else
    echo '{"pressed":[false,true,true,true,true,true,true,true,true,true]}' >"$d/userInfo.json"
  fi
  echo "$d"
}

# Starts a program with the first-frame report; waits for it; prints exec-to-first-frame in ms.
firstFrame() {
  local log=$work/first.log t0
  : >"$log"
  t0=$EPOCHREALTIME
  ORVENA_REPORT_FIRST_FRAME=1 "$@" 2>"$log" &
  pid=$!
  for _ in $(seq 400); do
    grep -q "first frame" "$log" && break
    sleep 0.025
  done
  local t1
  t1=$(sed -n 's/.*first frame \([0-9]*\).*/\1/p' "$log" | head -1)
  kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; pid=
  [ -n "$t1" ] || { echo "no first frame reported by $1" >&2; cat "$log" >&2; return 1; }
  awk -v a="$t0" -v b="$t1" 'BEGIN {printf "%.1f\n", b / 1000 - a * 1000}'
}

startupFigures() {  # median and range of 10 runs after a warm-up
  local runs=()
  firstFrame "$@" >/dev/null
  for _ in $(seq 10); do runs+=("$(firstFrame "$@")"); done
  printf '%s\n' "${runs[@]}" | sort -n | awk '{v[NR] = $1} END {printf "median %6.1f ms  range %6.1f to %6.1f ms", (v[5] + v[6]) / 2, v[1], v[NR]}'
}

window() { xdotool search --sync --onlyvisible --name "$1" | head -1; }
tap() { xdotool mousemove --window "$wid" "$1" "$2" click 1; }
back() { xdotool windowfocus --sync "$wid" key Escape 2>/dev/null || xdotool key --window "$wid" Escape; }

launch() {  # $1 documents folder, then NAME=VALUE environment, then options; sets pid and wid
  local d=$1 vars=()
  shift
  while [ $# -gt 0 ] && [[ "$1" == *=* ]]; do vars+=("$1"); shift; done
  env "${vars[@]}" "$app" --documents "$d" --window 1024x768 "$@" 2>>"$work/app.log" &
  pid=$!
  wid=$(window '^Orvena$')
  sleep 3  # the services come up, the first frames settle
}
stop() { kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; pid=; }

echo "orvena window benchmark: $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg), spans of $span s, 1024x768"
echo "first frame = the end of the window's first paint (orvena: the main menu drawn), from just before exec"
echo

# Exec to first frame.
ff_bare=$(startupFigures "$bare" 1024x768)
ff_app=$(startupFigures "$app" --documents "$(docs ff all)" --window 1024x768)
ff_nogl=$(startupFigures env QT_XCB_GL_INTEGRATION=none "$app" --documents "$(docs ffn all)" --window 1024x768)

# The bare window at rest.
"$bare" 1024x768 2>/dev/null &
pid=$!
wid=$(window '^bare$')
sleep 2
bare_rest=$(rest "$pid")
bare_rss=$(rssMB "$pid")
stop

# The bare window repainting a hint-sized square 60 times a second: the yardstick of one hint.
"$bare" 1024x768 --pulse 2>/dev/null &
pid=$!
wid=$(window '^bare$')
sleep 2
bare_pulse=$(rest "$pid")
stop

# The menu at rest, then the share compose screen.
launch "$(docs menu all)"
menu_rest=$(rest "$pid")
menu_rss=$(rssMB "$pid")
tap 940 730  # the menu's Share button
sleep 2
tap 512 103  # Twitter: the compose screen
sleep 2
compose_rest=$(rest "$pid")
stop

# The same start without a GL context for the web view's sake.
launch "$(docs nogl all)" QT_XCB_GL_INTEGRATION=none
nogl_rss=$(rssMB "$pid")
stop

# One hint pulsing on the menu (it comes after 5 s).
launch "$(docs hint first)"
sleep 4
hint_rest=$(rest "$pid")
stop

# The map, then 10 stories: a tap glides a tile to the centre, a tap there opens it, Escape closes
# it. The app runs with a fixed seed, so the simulator, replaying the session with the same seed
# against the same search service, finds where the tiles are.
mapDocs=$(docs map all)
cp -r "$mapDocs" "$work/docs-map-fresh"
launch "$mapDocs" --seed 11
mapfile -t steps < <(python3 "$root/bench/window/storyTaps.py" "$build/sim/orvena-sim" "$work/docs-map-fresh" 11 10 \
  2>"$work/taps.log")
tap 140 170  # the first Insight
sleep 5
map_rest=$(rest "$pid")
map_rss=$(rssMB "$pid")
for step in "${steps[@]}"; do
  read -r what x1 y1 x2 y2 <<<"$step"
  if [ "$what" = drag ]; then
    xdotool mousemove --window "$wid" "$x1" "$y1" mousedown 1
    for k in $(seq 1 10); do xdotool mousemove --window "$wid" "$x1" $((y1 + (y2 - y1) * k / 10)); sleep 0.05; done
    xdotool mouseup 1
    sleep 1.5
    continue
  fi
  tap "$x1" "$y1"
  sleep 1.5
  tap 512 384
  sleep 2.5
  back
  sleep 1.5
done
stories_rss=$(rssMB "$pid")
stories_note=$(cat "$work/taps.log")
stop

printf '%-44s %-48s %s\n' "" "orvena" "bare Qt widgets window"
printf '%-44s %-48s %s\n' "exec to first frame (10 runs)" "$ff_app" "$ff_bare"
printf '%-44s %-48s %s\n' "  the same, QT_XCB_GL_INTEGRATION=none" "$ff_nogl" ""
printf '%-44s %-48s %s\n' "CPU at rest, main menu, nothing moving" "$menu_rest" "$bare_rest"
printf '%-44s %-48s %s\n' "CPU, main menu, one hint pulsing" "$hint_rest" "$bare_pulse (a square pulsing)"
printf '%-44s %-48s %s\n' "CPU, open map (tiles float)" "$map_rest" "$bare_rest"
printf '%-44s %-48s %s\n' "CPU at rest, share compose screen" "$compose_rest" "$bare_rest"
printf '%-44s %-48s %s\n' "resident memory, main menu" "$menu_rss MB" "$bare_rss MB"
printf '%-44s %-48s %s\n' "  the same, QT_XCB_GL_INTEGRATION=none" "$nogl_rss MB" ""
printf '%-44s %-48s %s\n' "resident memory, map" "$map_rss MB" "$bare_rss MB"
printf '%-44s %-48s %s\n' "resident memory, after 10 stories" "$stories_rss MB" "$bare_rss MB"
echo "  ($stories_note; the window replayed its taps)"
echo
echo "goals: first frame at most 1.5x the bare window; CPU at most 0.5 % (menu, compose), 3 % (one hint),"
echo "15 % (map); memory at most 60 / 80 / 90 MB (menu / map / after 10 stories)"
echo "machine at the end: load average $(cut -d' ' -f1-3 /proc/loadavg)"
