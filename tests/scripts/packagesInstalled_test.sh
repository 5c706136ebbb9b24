#!/usr/bin/env bash
# The dependency check names what a list leaves out: for each case, the real package list less
# one package must fail, naming the file the build or the tests take from that package.
#   packagesInstalled_test.sh BUILD_DIR SOURCE_DIR
set -uo pipefail
build=$1 source=$2
check=$source/tests/scripts/packagesInstalled.sh
work=$(mktemp -d "${TMPDIR:-/tmp}/orvena-packages.XXXXXX")
trap 'rm -rf "$work"' EXIT
failed=0
# package left out | what the message must name
while IFS='|' read -r package file; do
  grep -vx "$package" "$source/scripts/packages.txt" >"$work/packages.txt"
  out=$("$check" "$build" "$source" "$work/packages.txt" "$source/scripts/packages-extra.txt" 2>&1)
  status=$?
  if [ $status -ne 1 ] || ! grep -F "$file" <<<"$out" | grep -qF "$package"; then
    echo "without $package: expected a failure naming $file and $package; got status $status:"
    echo "$out"
    failed=1
  fi
done <<'CASES'
ninja-build|/usr/bin/ninja
libpq-dev|libpq.pc
lintian|/usr/bin/lintian
CASES
exit $failed
