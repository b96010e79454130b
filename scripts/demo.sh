#!/usr/bin/env bash
# Installs what is missing, builds the player, packs the demo game from its
# sources in demo/ and runs the player on it: in a window to play when a
# display is reachable; without one under a virtual X server (xvfb-run -a),
# where the game flies its camera along a fixed path and saves its last
# frame. That run is given a time limit
# (VANTILE_DEMO_TIMEOUT seconds, 120 by default): a game that never quits
# ends the demo with an error instead of running forever.
# Usage: scripts/demo.sh
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"

bash scripts/install-deps.sh

build="${VANTILE_DEMO_BUILD_DIR:-build/demo}"
jobs="${VANTILE_JOBS:-$(nproc)}"
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$here}"

cmake -S . -B "$build" -G Ninja \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVANTILE_SANITIZE=OFF \
  -DVANTILE_TESTS=OFF \
  -DVANTILE_BENCH=OFF
targets=(Vantile kpx)
if [ -f tools/demopack/CMakeLists.txt ]; then targets+=(demopack); fi
cmake --build "$build" -j "$jobs" --target "${targets[@]}"

# The pack's contents, all made from the text sources.
stage="$build/demo"
bash scripts/pack-demo.sh "$build" "$stage"

echo "Running the demo in $stage/run"
cd "$stage/run"
# The player keeps its log, cache and saves in the user's data folder
# (LOCALAPPDATA, else APPDATA, else XDG_DATA_HOME, else ~/.local/share);
# the run keeps them in its own stage.
unset LOCALAPPDATA APPDATA
export XDG_DATA_HOME="$(cd .. && pwd)/data"
log="$XDG_DATA_HOME/Quillmere/Player/KVRClient.log"
case "$build" in /*) binary="$build/Vantile" ;; *) binary="$here/$build/Vantile" ;; esac
limit="${VANTILE_DEMO_TIMEOUT:-120}"
case "$limit" in ''|*[!0-9]*|0) echo "VANTILE_DEMO_TIMEOUT must be a whole number of seconds above 0" >&2; exit 2 ;; esac
# timeout sends TERM at the limit, then KILL 10 seconds later if the player
# is still there; its own exit code is 124 (137 after KILL).
player=(timeout --kill-after=10 "$limit" "$binary" Demo.kpx)
status=0
if [ -n "${DISPLAY:-}" ]; then
  # A person plays and quits with Escape: no time limit.
  echo "Arrows or WASD move the camera, the mouse turns it with a button held, the HUD's button drops a crate, Escape quits."
  "$binary" Demo.kpx || status=$?
else
  # Without a display the game flies its camera along a fixed path, saves
  # the last frame and quits by itself.
  echo "DemoFlyThrough=1" >>KVRClient.cfg
  xvfb-run -a "${player[@]}" || status=$?
fi

echo "---- $log (last lines)"
tail -n 20 "$log" 2>/dev/null || echo "(no log written)"
if [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; then
  echo "The demo did not quit within $limit seconds and was stopped: its script never asked to quit." >&2
  echo "Set VANTILE_DEMO_TIMEOUT to allow longer runs." >&2
  exit 124
fi
if [ "$status" -ne 0 ]; then
  echo "The demo ended with exit code $status" >&2
  exit "$status"
fi
# The demo's script saves its last frame among the user's files; the log
# says where.
shot="$(sed -n 's/^.*Write local GamePlayerFile \(.*DemoScreen\.bmp\)\.$/\1/p' "$log" | tail -n 1)"
if [ -n "$shot" ] && [ -f "$shot" ]; then
  case "$build" in /*) picture="$build/DemoScreen.bmp" ;; *) picture="$here/$build/DemoScreen.bmp" ;; esac
  cp "$shot" "$picture"
  echo "Screenshot of the last frame: $picture"
else
  echo "No screenshot was saved (see $log)."
fi
echo "The demo ran and quit normally."
