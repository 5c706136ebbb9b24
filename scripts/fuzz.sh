#!/usr/bin/env bash
# fuzz.sh TARGET SECONDS: runs one fuzz target (results, stateFiles, edition, searchRequest,
# feeds, oauthAnswers, signInCallbacks, socialAnswers, manifest, socialRequest) with libFuzzer
# for SECONDS, starting from its seed corpus in fuzz/corpus/TARGET.
# New inputs go to build-fuzz/corpus/TARGET, crashes to build-fuzz/crashes/TARGET. Without
# clang, replays the corpus under the sanitizers instead. fuzz/TARGET.options, when present,
# holds the target's own libFuzzer options, one "name = value" a line under "[libfuzzer]"
# (for instance max_len, so that inputs can grow deep enough to nest).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
if [ $# -ne 2 ] || ! [[ "$2" =~ ^[0-9]+$ ]]; then
  echo "usage: scripts/fuzz.sh TARGET SECONDS" >&2
  exit 2
fi
target=$1 seconds=$2
if [ ! -d "$root/fuzz/corpus/$target" ]; then
  echo "fuzz.sh: no fuzz target $target (one of: $(ls "$root/fuzz/corpus" | tr '\n' ' '))" >&2
  exit 2
fi
"$root/scripts/deps.sh" --extra
jobs=${ORVENA_JOBS:-$(nproc)}
if command -v clang++-14 >/dev/null && compgen -G "/usr/lib/llvm-14/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a" >/dev/null; then
  dir=$root/build-fuzz
  cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang-14 \
    -DCMAKE_CXX_COMPILER=clang++-14 -DORVENA_FUZZ=ON -DORVENA_BUILD_TESTS=OFF -DORVENA_BUILD_BENCH=OFF >/dev/null
  cmake --build "$dir" -j "$jobs" --target "fuzz_$target"
  mkdir -p "$dir/corpus/$target" "$dir/crashes/$target"
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
  export QT_QPA_PLATFORM=offscreen
  own=()
  if [ -f "$root/fuzz/$target.options" ]; then
    section=""
    while IFS= read -r line || [ -n "$line" ]; do
      line=${line%%#*}
      if [[ "$line" =~ ^[[:space:]]*\[(.*)\][[:space:]]*$ ]]; then
        section=${BASH_REMATCH[1]}
      elif [ "$section" = libfuzzer ] && [[ "$line" =~ ^[[:space:]]*([a-z_]+)[[:space:]]*=[[:space:]]*([^[:space:]]+)[[:space:]]*$ ]]; then
        own+=("-${BASH_REMATCH[1]}=${BASH_REMATCH[2]}")
      fi
    done <"$root/fuzz/$target.options"
  fi
  # Noisy targets log each refused input: their output is closed, the fuzzer's is kept.
  exec "$dir/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -close_fd_mask=3 \
    -print_final_stats=1 "${own[@]}" -artifact_prefix="$dir/crashes/$target/" "$dir/corpus/$target" "$root/fuzz/corpus/$target"
else
  echo "fuzz.sh: no clang with libFuzzer; replaying the corpus under the sanitizers" >&2
  dir=$root/build-asan
  "$root/scripts/build.sh" "$dir" -DORVENA_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug -DORVENA_BUILD_BENCH=OFF
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
  export QT_QPA_PLATFORM=offscreen
  exec "$dir/fuzz/fuzz_$target" "$root/fuzz/corpus/$target"
fi
