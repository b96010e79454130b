# Sourced by the player's end-to-end runs with `here`, `build` and `stage`
# set: packs the demo game into "$stage/run" and enters that folder, points
# the player's data folder into the stage and sets `log` and `preload`.
bash "$here/scripts/pack-demo.sh" "$build" "$stage"
cd "$stage/run"
# The player keeps its log, cache and saves in the user's data folder
# (LOCALAPPDATA, else APPDATA, else XDG_DATA_HOME, else ~/.local/share);
# the run keeps them in its own stage.
unset LOCALAPPDATA APPDATA
export XDG_DATA_HOME="$(cd .. && pwd)/data"
log="$XDG_DATA_HOME/Quillmere/Player/KVRClient.log"
# Mesa unloads its driver when the window closes, before the leak check at
# exit, so the check can no longer name the driver's frames and counts them
# to whatever library lies below the freed range. In a sanitized build the
# driver is loaded from the start (after the sanitizer runtime, which must
# come first) and stays to the end: its own leaks meet its suppression.
# awk reads ldd's whole output: leaving early would stop ldd with SIGPIPE,
# which pipefail turns into a silent failure of this script.
asan="$(ldd "$build/Vantile" 2>/dev/null | awk '/libasan/ && !found {print $3; found = 1}')"
dri=/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so
preload="${LD_PRELOAD:-}"
if [ -n "$asan" ] && [ -f "$dri" ]; then
  preload="$asan:$dri${preload:+:$preload}"
fi
