#!/usr/bin/env bash
# Packs the online game of tests/app/KessumOnline with the Kessum plug-in
# signed by a key made for the run, and runs two players of it at once on
# this machine, as two users of the Steam stand-in sharing its folder. The
# first finds no room and makes one (the server); the second, started once
# the room's lobby file is there, finds and joins it (the client). Both
# send frame updates until each has applied 20. It checks from the two
# players' logs that:
#  - they met through the stand-in's lobby: the client found the room of
#    the server's user, with its name and custom ints, joined it, and both
#    saw the other connect;
#  - every state of the remote player and of the things the other side
#    moves, as applied, is one the other side set and sent (position,
#    heading and velocities, to the 4 decimals logged);
#  - applying an update never changed the local player or the thing it
#    holds.
# Usage: tests/app/KessumOnlineRun.sh <build directory> <stage directory> <libKessum.so>
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="$(cd "$1" && pwd)"
stage="$2"
library="$3"
game="$here/tests/app/KessumOnline"

rm -rf "$stage"
mkdir -p "$stage/content/Resources/Scripts" "$stage/keys" "$stage/steam" "$stage/server" "$stage/client"
stage="$(cd "$stage" && pwd)"
content="$stage/content"
source "$here/tests/app/PlayerRunSupport.sh"
compile_handlers "$game" "$content"
"$build/tools/demopack/demopack" "$game" "$content"
add_kessum_plugin "$content" "$library"
sign_and_pack "$build" "$content" "$stage/KessumOnline.kpx" "$stage/keys/key.pem" \
  "$stage/keys/certificate.pem" "Kessum online maker"

unset LOCALAPPDATA APPDATA VANTILE_STEAM_FAIL VANTILE_STEAM_APPID VANTILE_STEAM_DELAY_PUMPS
export VANTILE_STEAM_ROOT="$stage/steam" ALSOFT_DRIVERS=null

# start_player <folder> <Steam user id> <name>: runs a player in the
# background with its own data folder and working folder.
start_player() {
  local folder="$stage/$1"
  cp "$stage/KessumOnline.kpx" "$folder/"
  cat >"$folder/KVRClient.cfg" <<CFG
Fullscreen=0
WindowResWidth=160
WindowResHeight=120
TrustedPluginRoots=$stage/keys/certificate.pem
CFG
  (cd "$folder" && HOME="$folder/home" XDG_DATA_HOME="$folder/data" XDG_CACHE_HOME="$folder/cache" \
     XDG_CONFIG_HOME="$folder/config" VANTILE_STEAM_USER_ID="$2" VANTILE_STEAM_USER_NAME="$3" \
     run_player "$build" KessumOnline.kpx >"$folder/output.txt" 2>&1)
}

log_of() { find "$stage/$1/data" -name KVRClient.log | head -n 1; }

fail() {
  echo "$1" >&2
  for side in server client; do
    echo "--- $side" >&2
    grep -E "KessumOnline|KM: " "$(log_of $side)" 2>/dev/null | head -n 20 >&2 || true
    tail -n 25 "$(log_of $side)" >&2 2>/dev/null || tail -n 25 "$stage/$side/output.txt" >&2 || true
  done
  exit 1
}

start_player server 76561197960287930 Rhea &
server=$!
# The client starts once the server's room is there to be found.
for _ in $(seq 1 300); do
  if compgen -G "$stage/steam/*/lobbies/*.lobby" >/dev/null; then break; fi
  if ! kill -0 "$server" 2>/dev/null; then break; fi
  sleep 0.1
done
compgen -G "$stage/steam/*/lobbies/*.lobby" >/dev/null || { wait "$server" || true; fail "The server made no lobby"; }
start_player client 76561197960287931 Tomas &
client=$!
status=0
wait "$server" || status=$?
[ "$status" -eq 0 ] || { wait "$client" || true; fail "The server player ended with exit code $status"; }
wait "$client" || status=$?
[ "$status" -eq 0 ] || fail "The client player ended with exit code $status"

server_log="$(log_of server)"
client_log="$(log_of client)"
[ -n "$server_log" ] && [ -n "$client_log" ] || fail "A player left no KVRClient.log"
cp "$server_log" "$stage/server.log"
cp "$client_log" "$stage/client.log"

expect() {
  grep -qF -- "$2" "$stage/$1.log" || fail "Missing from the $1's log: $2"
}
expect server "Registered native plugin : Kessum"
expect server "KessumOnline: server in its own room"
expect server "KessumOnline: peer connected: Tomas"
expect server "KessumOnline: the client is done"
expect server "KessumOnline: server done after "
expect client "KessumOnline: found the room of Rhea with ints 7 11 0"
expect client "KessumOnline: client in the room of Rhea"
expect client "KessumOnline: peer connected: Rhea"
expect client "KessumOnline: client done after "
if grep -F "OVERWRITTEN" "$stage/server.log" "$stage/client.log" >&2; then
  fail "Applying an update changed a local player or a thing it holds"
fi

python3 - "$stage/server.log" "$stage/client.log" <<'PY' || fail "The applied states do not match the sent ones"
import re, sys

def states(path, verb):
    found = {}
    pattern = re.compile(r"KessumOnline: %s (player [AB]|thing [012]) ((?:-?\d+\.\d+ ?){6})" % verb)
    for line in open(path, errors="replace"):
        m = pattern.search(line)
        if m:
            found.setdefault(m.group(1), []).append([float(v) for v in m.group(2).split()])
    return found

def check(sender, receiver, what, least):
    sent = states(sender, "sent").get(what, [])
    got = states(receiver, "got").get(what, [])
    if len(got) < least:
        sys.exit("%s: only %d applied states of %s" % (receiver, len(got), what))
    for state in got:
        if not any(all(abs(a - b) <= 2e-4 for a, b in zip(state, s)) for s in sent):
            sys.exit("%s: %s applied as %s, which was never sent" % (receiver, what, state))
    print("%s: %d states of %s as sent" % (receiver, len(got), what))

server, client = sys.argv[1], sys.argv[2]
check(client, server, "player B", 20)
check(client, server, "thing 2", 20)
check(server, client, "player A", 20)
check(server, client, "thing 0", 20)
check(server, client, "thing 1", 20)
PY
echo "Two players met in a Steam stand-in lobby and kept their remote players and things in step"
