#!/usr/bin/env bash
# check_install.sh BUILD_DIR SOURCE_DIR tree|package|entry
#   tree:    an installed tree in a temporary prefix (then moved elsewhere) runs the simulator
#            on its own resources and builds the demo index from its own corpus
#   package: the Debian package: its files, its dependencies, lintian
#   entry:   the desktop entry, the metainfo, and the window's class against the entry
set -euo pipefail
build=$(cd "$1" && pwd)
src=$(cd "$2" && pwd)
what=$3
tmp=$(mktemp -d /tmp/orvena-install-check.XXXXXX)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
cmake_bin=${CMAKE_COMMAND:-cmake}
cpack_bin=${CPACK_COMMAND:-cpack}

shot() {  # shot SIM OUT [extra args]: the main menu at a fixed time, its messages to OUT.err
  local sim=$1 out=$2
  shift 2
  printf 'frames 2\nshot %s\n' "$out" | (cd "$tmp" && "$sim" --documents "$tmp/docs-$(basename "$out")" \
    --now 2026-12-23T09:00:00 "$@" - 2>"$out.err")
}

case $what in
tree)
  "$cmake_bin" --install "$build" --prefix "$tmp/a" >/dev/null
  # Moved after installing: nothing may point back at the prefix or the build folder.
  mv "$tmp/a" "$tmp/moved"
  root=$tmp/moved
  shot "$build/sim/orvena-sim" "$tmp/build.png"
  shot "$root/bin/orvena-sim" "$tmp/installed.png"
  if grep -i "missing" "$tmp/installed.png.err"; then fail "the installed simulator misses resources"; fi
  cmp -s "$tmp/build.png" "$tmp/installed.png" || fail "the installed simulator draws another main menu"
  # The installed tree is what it reads: take a picture away and it is missed.
  rm "$root/share/orvena/resources/images/mainMenu.png" "$root/share/orvena/resources/images/mainMenu@2x.png"
  shot "$root/bin/orvena-sim" "$tmp/broken.png"
  grep -q "missing picture images/mainMenu.png" "$tmp/broken.png.err" ||
    fail "the installed simulator did not read its own tree"
  out=$("$root/bin/orvena-search" demo --db "$tmp/demo.db")
  grep -q "^$root/share/orvena/demo/antibodies.jsonl" <<<"$out" || fail "demo did not read the installed corpus: $out"
  grep -q "^summary: [1-9][0-9]* added" <<<"$out" || fail "demo indexed nothing: $out"
  ;;
package)
  "$cpack_bin" --config "$build/CPackConfig.cmake" -B "$tmp/pkg" >"$tmp/cpack.log" 2>&1 || { cat "$tmp/cpack.log"; fail "cpack"; }
  deb=$(ls "$tmp"/pkg/orvena_*.deb)
  dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sort >"$tmp/files"
  mapfile -t patterns < <(grep -v '^\s*#' "$src/tests/desktop/package-contents.txt" | grep -v '^\s*$')
  while read -r f; do
    ok=0
    for p in "${patterns[@]}"; do
      # shellcheck disable=SC2053
      [[ $f == $p ]] && { ok=1; break; }
    done
    [ $ok = 1 ] || fail "the package holds an unexpected file: $f"
  done <"$tmp/files"
  for p in "${patterns[@]}"; do
    found=0
    while read -r f; do
      # shellcheck disable=SC2053
      [[ $f == $p ]] && { found=1; break; }
    done <"$tmp/files"
    [ $found = 1 ] || fail "the package lacks $p"
  done
  depends=$(dpkg-deb -f "$deb" Depends)
  for d in libqt6gui6 libqt6widgets6 libsqlite3-0 libpugixml1v5 fonts-crosextra-carlito; do
    grep -q "\b$d\b" <<<"$depends" || fail "Depends lacks $d: $depends"
  done
  lintian --fail-on error "$deb" || fail "lintian reports errors"
  ;;
entry)
  entry=$build/desktop/example.orvena.Orvena.desktop
  desktop-file-validate "$entry" || fail "desktop-file-validate"
  appstreamcli validate --no-net "$build/desktop/example.orvena.Orvena.metainfo.xml" ||
    fail "appstreamcli validate"
  # The screenshots the metainfo names are the picture set's, at the sizes it states.
  if [ -d "$build/desktop/screenshots" ]; then
    grep -o '<image type="source" width="[0-9]*" height="[0-9]*">[^<]*' "$build/desktop/example.orvena.Orvena.metainfo.xml" |
      while IFS='"' read -r _ _ _ w _ h url; do
        name=${url##*/}
        [ -f "$build/desktop/screenshots/$name" ] || fail "no screenshot $name is made"
        size=$(od -An -tu1 -j16 -N8 "$build/desktop/screenshots/$name" | awk '{print $1*16777216+$2*65536+$3*256+$4 "x" $5*16777216+$6*65536+$7*256+$8}')
        [ "$size" = "${w}x${h}" ] || fail "screenshot $name is $size, the metainfo says ${w}x${h}"
      done
  fi
  class=$(sed -n 's/^StartupWMClass=//p' "$entry")
  # A server of its own, so that the app starts no search service.
  echo '{"serverName": "127.0.0.1:9"}' >"$tmp/edition.json"
  env -u QT_QPA_PLATFORM xvfb-run -a -s '-screen 0 1280x800x24' bash -c '
    "$1/app/orvena" --documents "$2/docs" --edition "$2/edition.json" 2>/dev/null & app=$!
    for _ in $(seq 100); do
      w=$(xwininfo -root -children 2>/dev/null | awk "/\"Orvena\"/ {print \$1; exit}")
      [ -n "$w" ] && break
      sleep 0.1
    done
    xprop -id "$w" WM_CLASS >"$2/class" 2>&1
    kill $app' _ "$build" "$tmp" 2>/dev/null
  grep -q "\"$class\"" "$tmp/class" || fail "StartupWMClass=$class but the window says: $(cat "$tmp/class")"
  ;;
*)
  fail "unknown check $what"
  ;;
esac
echo "ok: $what"
