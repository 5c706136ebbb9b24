#!/usr/bin/env bash
# packagesInstalled.sh BUILD_DIR SOURCE_DIR [PACKAGES_FILE [EXTRA_PACKAGES_FILE]]
#
# Fails when the build, the scripts or the tests use a file that the set-up would not install on
# a fresh Debian machine: every library, header folder, CMake package and program that CMake found
# in BUILD_DIR/CMakeCache.txt, every pkg-config module the CMake files ask for, and the programs
# the scripts and tests run must belong to a package that PACKAGES_FILE (default:
# SOURCE_DIR/scripts/packages.txt) lists or pulls in, essential packages counted as present.
# The fuzzing and benchmark programs may come from EXTRA_PACKAGES_FILE instead (default:
# SOURCE_DIR/scripts/packages-extra.txt), which their own scripts install.
set -uo pipefail
build=${1:?usage: packagesInstalled.sh BUILD_DIR SOURCE_DIR [PACKAGES_FILE [EXTRA_PACKAGES_FILE]]}
source=${2:?usage: packagesInstalled.sh BUILD_DIR SOURCE_DIR [PACKAGES_FILE [EXTRA_PACKAGES_FILE]]}
listFile=${3:-$source/scripts/packages.txt}
extraFile=${4:-$source/scripts/packages-extra.txt}
cache=$build/CMakeCache.txt
[ -f "$cache" ] || { echo "no $cache: configure the build first" >&2; exit 2; }

listed() { [ -f "$1" ] && sed -e 's/#.*//' -e 's/[[:space:]]//g' "$1" | grep -v '^$'; }

# The packages a list installs: itself and everything it depends on, recursively (recommends
# are not installed by the set-up), plus what every Debian system has.
closure() {
  local pkgs
  mapfile -t pkgs < <(listed "$1"; [ -n "${2:-}" ] && listed "$2")
  {
    printf '%s\n' "${pkgs[@]}"
    [ ${#pkgs[@]} -gt 0 ] && apt-cache depends --recurse --no-recommends --no-suggests --no-conflicts \
      --no-breaks --no-replaces --no-enhances "${pkgs[@]}" 2>/dev/null | grep -v '^ ' | tr -d '<>'
    dpkg-query -W -f '${Package} ${Essential} ${Priority}\n' | awk '$2 == "yes" || $3 == "required" {print $1}'
  } | sed 's/:.*//' | sort -u
}

# The packages that own a path, comma-separated; empty when none does. dpkg records a file under
# the name its package ships, so with merged /usr a file found at /usr/bin may be known as /bin.
owners() {
  local p=$1 alt out
  for alt in "$p" "${p#/usr}" "$(readlink -f "$p")"; do
    [ -n "$alt" ] || continue
    out=$(dpkg -S "$alt" 2>/dev/null | grep -v '^diversion by' | head -n 1) || true
    if [ -n "$out" ]; then
      echo "${out%%: /*}" | tr -d ' ' | sed 's/:[a-z0-9]*//g'
      return
    fi
  done
}

mapfile -t have < <(closure "$listFile")
mapfile -t haveExtra < <(closure "$listFile" "$extraFile")
inSet() {  # inSet PACKAGES... -- SET...: true when any of the first group is in the set
  local -A set=()
  local want=() seen=0 x
  for x in "$@"; do
    if [ "$x" = "--" ]; then seen=1; continue; fi
    if [ $seen = 0 ]; then want+=("$x"); else set[$x]=1; fi
  done
  for x in "${want[@]}"; do [ -n "${set[$x]:-}" ] && return 0; done
  return 1
}

gaps=0
# check WHAT PATH [extra]: PATH must come from the set-up's packages (or the extra list's).
check() {
  local what=$1 path=$2 scope=${3:-} pkgs
  pkgs=$(owners "$path")
  if [ -z "$pkgs" ]; then
    echo "$what: $path belongs to no Debian package (installed by hand?)"
    gaps=$((gaps + 1))
    return
  fi
  local -a pkgList
  IFS=, read -ra pkgList <<<"$pkgs"
  if [ "$scope" = extra ]; then
    inSet "${pkgList[@]}" -- "${haveExtra[@]}" && return
    echo "$what: $path is in package $pkgs, which neither $(basename "$listFile") nor $(basename "$extraFile") installs"
  else
    inSet "${pkgList[@]}" -- "${have[@]}" && return
    echo "$what: $path is in package $pkgs, which $(basename "$listFile") does not install"
  fi
  gaps=$((gaps + 1))
}

# What CMake found. Bare system folders (/usr/include ...) say nothing about a package: the
# library found beside them is checked instead.
while IFS= read -r line; do
  name=${line%%:*}
  value=${line#*=}
  case "$value" in
    /usr/include | /usr/lib | /usr/lib/x86_64-linux-gnu | /usr/bin | /usr/share) continue ;;
  esac
  [ -e "$value" ] || continue
  # A find module may look for a library that no target links (FindOpenGL's GLU): a fresh
  # machine without it builds the same.
  if [[ $name == *_LIBRARY || $name == *_library ]] && ! grep -qF "$value" "$build/build.ninja"; then
    continue
  fi
  check "$name" "$value"
done < <(grep -E '^[A-Za-z0-9_]+:(FILEPATH|PATH)=/usr/' "$cache" | grep -vE '^CMAKE_INSTALL_')

# pkg-config modules the CMake files ask for.
while IFS= read -r module; do
  pc=$(pkg-config --variable=pcfiledir "$module" 2>/dev/null)
  if [ -z "$pc" ]; then
    echo "pkg-config module $module: not found (its -dev package is not installed)"
    gaps=$((gaps + 1))
  else
    check "pkg-config module $module" "$pc/$module.pc"
  fi
done < <(grep -rhoE --include=CMakeLists.txt --include='*.cmake' --exclude-dir='build*' \
           'pkg_(check_modules|search_module)\([^)]*\)' "$source" \
         | sed -E 's/^pkg_[a-z_]+\(\s*[A-Za-z0-9_]+//; s/\)$//' | tr ' ' '\n' \
         | grep -vE '^(|REQUIRED|QUIET|IMPORTED_TARGET|GLOBAL|NO_CMAKE_PATH|NO_CMAKE_ENVIRONMENT_PATH)$' | sort -u)

# Programs the scripts and the tests run, and the list they must come from.
program() {
  local name=$1 scope=${2:-} path="" candidate
  # The first one on PATH that a package owns: a user's own copy earlier on PATH (pyenv's shims)
  # is not what a fresh machine has.
  for candidate in $(type -ap "$name"); do
    if [ -n "$(owners "$candidate")" ]; then path=$candidate; break; fi
  done
  [ -z "$path" ] && path=$(type -ap "$name" | head -n 1)
  # PostgreSQL keeps its server programs in a versioned folder, off PATH.
  [ -z "$path" ] && path=$(compgen -G "/usr/lib/postgresql/*/bin/$name" | sort -V | tail -n 1)
  # The fuzzing and benchmark scripts install their own when they run.
  [ -z "$path" ] && [ "$scope" = extra ] && return
  if [ -z "$path" ]; then
    echo "program $name: not installed"
    gaps=$((gaps + 1))
    return
  fi
  check "program $name" "$path" "$scope"
}
for p in xvfb-run Xvfb xdotool xauth xwininfo xprop dpkg-deb dpkg-shlibdeps lintian desktop-file-validate appstreamcli \
         rsvg-convert xdg-open initdb pg_ctl postgres dbus-daemon; do
  program "$p"
done
# The window tests' screen reader starts the accessibility bus, which lives off PATH.
check "program at-spi-bus-launcher" /usr/libexec/at-spi-bus-launcher
for p in clang++-14 wrk python3; do program "$p" extra; done
if [ -f "$extraFile" ]; then
  fuzzer=$(compgen -G "/usr/lib/llvm-14/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a" | head -n 1)
  [ -n "$fuzzer" ] && check "libFuzzer" "$fuzzer" extra
fi

if [ $gaps -gt 0 ]; then
  echo "$gaps file(s) above would be missing on a fresh machine: list their packages in $(basename "$listFile")"
  exit 1
fi
echo "every dependency comes from $(basename "$listFile") (or, for fuzzing and benchmarks, $(basename "$extraFile"))"
