#!/usr/bin/env bash
# Installs what is missing, builds, starts the local search service on the demo corpus
# and opens the app in a window.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/deps.sh"
"$root/scripts/build.sh" "$root/build"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "orvena: no display found (DISPLAY and WAYLAND_DISPLAY are unset); the app needs a graphical session." >&2
  echo "orvena: to try it without one, run: xvfb-run -s '-screen 0 1280x800x24' $0" >&2
  exit 1
fi
data=${XDG_DATA_HOME:-$HOME/.local/share}/orvena
# The index, the logs (every query's keywords) and the user's state are the user's alone; the
# app itself runs with the caller's umask, which the browser it opens inherits.
mask=$(umask)
umask 077
mkdir -p "$data"
chmod -R go-rwx "$data"
db=$data/demo.db
port=${ORVENA_SEARCH_PORT:-8642}
# The demo corpus is dated relative to the day it is indexed: rebuild it each day, and after
# a rebuild of the service (its index format may have changed).
if [ ! -f "$db" ] || [ "$(date -r "$db" +%F)" != "$(date +%F)" ] || [ "$db" -ot "$root/build/server/orvena-search" ]; then
  "$root/build/server/orvena-search" demo --db "$db.new" && mv -f "$db.new" "$db"
fi
"$root/build/server/orvena-search" serve --db "$db" --port "$port" >"$data/search.log" 2>&1 &
server=$!
trap 'kill "$server" 2>/dev/null || true' EXIT
for _ in $(seq 50); do
  (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break
  sleep 0.1
done
# The stand-in Twitter, LinkedIn and Facebook services that the default edition shares to.
"$root/build/social/orvena-social" --keys "$root/app/edition.json" --port "${ORVENA_SOCIAL_PORT:-8643}" \
  >"$data/social.log" 2>&1 &
social=$!
trap 'kill "$server" "$social" 2>/dev/null || true' EXIT
# The app runs as a child the script waits for, so a signal to the script (Ctrl-C, a closed
# terminal, a time-out) ends the app and both services too.
(umask "$mask" && exec "$root/build/app/orvena" --documents "$data/documents") &
app=$!
trap 'kill "$app" "$server" "$social" 2>/dev/null || true' EXIT INT TERM HUP
wait "$app"
