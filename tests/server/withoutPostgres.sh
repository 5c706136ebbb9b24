#!/usr/bin/env bash
# withoutPostgres.sh TESTS: the PostgreSQL cases of the search service's tests on a machine
# without PostgreSQL's programs: each is skipped, saying why, and the temporary folder is left
# as it was.
set -euo pipefail
tests=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/bin" "$scratch/tmp"
status=0
out=$(ORVENA_POSTGRES_BIN="$scratch/bin" TMPDIR="$scratch/tmp" "$tests" --gtest_filter='*Postgres*:*PostgreSQL*' 2>&1) ||
  status=$?
fail() {
  printf '%s\n' "$out"
  echo "withoutPostgres.sh: $1" >&2
  exit 1
}
[ "$status" -eq 0 ] || fail "the PostgreSQL cases fail where PostgreSQL is missing (exit status $status)"
grep -q '^\[  SKIPPED \]' <<<"$out" || fail "no case was skipped"
grep -q '^\[       OK \]' <<<"$out" && fail "a case ran without PostgreSQL"
grep -q "PostgreSQL is not installed: no $scratch/bin/initdb" <<<"$out" || fail "the skip does not say why"
left=$(ls -A "$scratch/tmp")
[ -z "$left" ] || fail "left in the temporary folder: $left"
echo "withoutPostgres.sh: every PostgreSQL case skipped, nothing left behind"
