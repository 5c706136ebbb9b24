#!/usr/bin/env bash
# Installs what is missing, builds and runs every test. Non-zero exit on any failure.
# test.sh [--sanitize]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/deps.sh"
dir=$root/build
args=()
if [ "${1:-}" = "--sanitize" ]; then
  dir=$root/build-asan
  args=(-DORVENA_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug -DORVENA_BUILD_BENCH=OFF)
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
  # Leaks inside the system's libraries (fonts, GL, Qt's plugins) are not ours to mend.
  export LSAN_OPTIONS=suppressions=$root/scripts/lsan.supp:print_suppressions=0
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
fi
"$root/scripts/build.sh" "$dir" "${args[@]}"
export QT_QPA_PLATFORM=offscreen
cd "$dir" && ctest --output-on-failure -j "${ORVENA_JOBS:-$(nproc)}" --timeout 300
