#!/usr/bin/env bash
# Packs the game of tests/app/KessumGame with the Kessum plug-in signed by a
# key made for the run, writes two content packs beside it, and runs the
# player on it twice, with every user folder (home, XDG folders, application
# data) in the stage folder. It checks, from the client's log and the Steam
# stand-in's files under the user folder:
#  - run 1 finds no save, saves the settings into the stand-in's storage
#    without the temporary variable;
#  - run 2, a new player process, gives the settings their defaults and
#    loads the saved values over them, deletes the save, and finds none
#    afterwards;
#  - in both runs the store package finds each content pack once and the
#    pack's resources load through the engine's cache.
# Usage: tests/app/KessumRun.sh <build directory> <stage directory> <libKessum.so>
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="$(cd "$1" && pwd)"
stage="$2"
library="$3"
game="$here/tests/app/KessumGame"
log=""

rm -rf "$stage"
mkdir -p "$stage/content/Resources/Scripts" "$stage/run" "$stage/keys" "$stage/home"
stage="$(cd "$stage" && pwd)"
content="$stage/content"
source "$here/tests/app/PlayerRunSupport.sh"
compile_handlers "$game" "$content"
"$build/tools/demopack/demopack" "$game" "$content"

add_kessum_plugin "$content" "$library"
sign_and_pack "$build" "$content" "$stage/run/KessumRun.kpx" "$stage/keys/key.pem" \
  "$stage/keys/certificate.pem" "Kessum run maker"
for pack in dlc01 dlc02; do
  "$build/tools/kpx/kpx" create "$game/Packs/$pack" "$stage/run/$pack.kpx" >/dev/null
done
cat > "$stage/run/KVRClient.cfg" <<EOF
Fullscreen=0
WindowResWidth=320
WindowResHeight=240
TrustedPluginRoots=$stage/keys/certificate.pem
EOF

export HOME="$stage/home"
export XDG_DATA_HOME="$HOME/data" XDG_CONFIG_HOME="$HOME/config" XDG_CACHE_HOME="$HOME/cache"
export XDG_STATE_HOME="$HOME/state" LOCALAPPDATA="$HOME/localappdata" APPDATA="$HOME/appdata"
unset VANTILE_STEAM_ROOT VANTILE_STEAM_FAIL VANTILE_STEAM_APPID
export VANTILE_STEAM_USER_ID=76561197960287930 VANTILE_STEAM_USER_NAME=Rhea
export ALSOFT_DRIVERS=null

cd "$stage/run"

fail() {
  echo "$1" >&2
  tail -n 40 "$log" >&2 || true
  exit 1
}

# The client's log of the run just ended, wherever this tree keeps it.
find_log() {
  log="$(find "$stage" -name KVRClient.log -newer "$stage/keys/key.pem" -printf '%T@ %p\n' |
    sort -n | tail -n 1 | cut -d' ' -f2-)"
  [ -n "$log" ] || fail "The player left no KVRClient.log under $stage"
}

expect_once() {
  local count
  count="$(grep -cF -- "$1" "$log" || true)"
  [ "$count" = 1 ] || fail "Expected once in the client's log (found $count times): $1"
}

settings_file() {
  find "$HOME" -path '*steam-standin*' -name settings -type f
}

run() {
  local status=0
  run_player "$build" KessumRun.kpx || status=$?
  find_log
  [ "$status" -eq 0 ] || fail "Run $1: the player ended with exit code $status"
  cp "$log" "$stage/run$1.log"
  expect_once "Valid certificate found in native plugin manifest file : "
  expect_once "Registered native plugin : Kessum"
  expect_once "DLC: added dlc01"
  expect_once "DLC: added dlc02"
  expect_once "KessumRun: packs status 4; 2 found: dlc01 dlc02"
  expect_once "KessumRun: resource dlc01/PackOne true dlc01"
  expect_once "KessumRun: resource dlc02/PackTwo true dlc02"
}

run 1
expect_once "KessumRun: nothing to load; saved with status 4"
settings="$(settings_file)"
[ -n "$settings" ] || fail "Run 1 left no settings file in the Steam stand-in's storage under $HOME"
grep -qaF BestLap "$settings" || fail "The saved settings lack BestLap"
grep -qaF Rhea "$settings" || fail "The saved settings lack the driver's name"
if grep -qaF _Scratch "$settings"; then fail "The saved settings hold the temporary _Scratch"; fi

run 2
expect_once "KessumRun: loaded with status 4; BestLap 61.5; Driver Rhea; _Scratch 0"
expect_once "KessumRun: deleted with status 4; loading again gives 5"
[ -z "$(settings_file)" ] || fail "Run 2 deleted the save, but the settings file is still there"
echo "Kessum saved, loaded and deleted its settings across two runs and loaded two content packs in each"
