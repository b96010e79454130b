# Sourced by the player's end-to-end runs with `here`, `build` and `stage`
# set: packs the demo game into "$stage/run" and enters that folder, points
# the player's data folder into the stage and sets `log`.
bash "$here/scripts/pack-demo.sh" "$build" "$stage"
cd "$stage/run"
# The player keeps its log, cache and saves in the user's data folder
# (LOCALAPPDATA, else APPDATA, else XDG_DATA_HOME, else ~/.local/share);
# the run keeps them in its own stage.
unset LOCALAPPDATA APPDATA
export XDG_DATA_HOME="$(cd .. && pwd)/data"
log="$XDG_DATA_HOME/Quillmere/Player/KVRClient.log"
source "$here/tests/app/PlayerRunSupport.sh"
