#!/usr/bin/env bash
# Packs a car game with the build's tools and the game plug-in libKessum,
# signed by a maker's certificate made here and trusted by the player's
# configuration, runs the player on it without a display and checks that:
# - the player loads the plug-in from the pack and the game's Lua reaches
#   the car world (vornak.loadScene, createCar, carUpdateControls, update);
# - the car's front left wheel, resting on a checkpoint polygon, calls the
#   game's Lua handler onCheckpoint once per step with the polygon's normal,
#   its attribute as text and the car's index, and is not on the ground;
# - driving moves the car's object, and the frames saved before and after
#   show the level and the car, the car elsewhere in the second.
# Usage: tests/app/KessumCarRun.sh <build directory> <stage directory> <libKessum.so> <kessumcarpack>
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="$(cd "$1" && pwd)"
stage="$2"
library="$3"
packer="$4"
source_folder="$here/tests/kessumcar"

rm -rf "$stage"
content="$stage/content"
run="$stage/run"
mkdir -p "$content/Resources/Scripts" "$run" "$stage/data" "$stage/steam"
stage="$(cd "$stage" && pwd)"
content="$stage/content"
run="$stage/run"
source "$here/tests/app/PlayerRunSupport.sh"
compile_handlers "$source_folder" "$content"
"$build/tools/demopack/demopack" "$source_folder" "$content"
"$packer" "$content" "$run"

add_kessum_plugin "$content" "$library"
# The maker's key and certificate; the player trusts this certificate as
# a root, so the signature verifies without allowing unsigned plug-ins.
sign_and_pack "$build" "$content" "$run/KessumCar.kpx" "$stage/maker.key" "$stage/maker.pem" "Vantile test maker"
cat >"$run/KVRClient.cfg" <<CFG
Fullscreen=0
WindowResWidth=800
WindowResHeight=600
TrustedPluginRoots=$stage/maker.pem
CFG

cd "$run"
# The player's data and the Steam stand-in's user live in the stage.
unset LOCALAPPDATA APPDATA
export XDG_DATA_HOME="$stage/data" VANTILE_STEAM_ROOT="$stage/steam"
log="$stage/data/Quillmere/Player/KVRClient.log"
export VANTILE_STEAM_USER_ID=76561197960287930 VANTILE_STEAM_USER_NAME=Rhea
status=0
run_player "$build" KessumCar.kpx || status=$?
if [ "$status" -ne 0 ]; then
  echo "The player ended with exit code $status" >&2
  tail -n 30 "$log" >&2 || true
  exit 1
fi
# The default checkpoint is the level's only one. The resting car's wheel 0
# touches the checkpoint polygon (attribute 0x8000005 = 134217733, normal
# straight up): one call a step, and three wheels on the ground; the wheel
# on the checkpoint has no ground under it (-1).
for line in "Registered native plugin : Kessum" \
            "KessumCar: the level has 1 checkpoints" \
            "KessumCar: the car rests at (" \
            "KessumCar: 1 steps, 1 checkpoint calls, 3 wheels on the ground, wheel 0 at -1.00" \
            "KessumCar: 3 steps, 3 checkpoint calls, 3 wheels on the ground, wheel 0 at -1.00" \
            "KessumCarStart.bmp." \
            "KessumCarEnd.bmp."; do
  if ! grep -qF "$line" "$log"; then
    echo "Missing from the client's log: $line" >&2
    grep -F "KessumCar" "$log" | head -n 20 >&2 || true
    tail -n 30 "$log" >&2 || true
    exit 1
  fi
done
if ! grep -qE "KessumCar: checkpoint \(-?0\.00, 1\.00, -?0\.00\) '134217733' car 0$" "$log"; then
  echo "The checkpoint handler did not get the polygon's normal, attribute and car index" >&2
  grep -F "KessumCar: checkpoint" "$log" | head -n 5 >&2 || true
  exit 1
fi
if awk '/Loading game .KessumCar./ { on = 1 } on && !/^\[[^]]*\] \.\.\. /' "$log" | grep -q .; then
  echo "The game logged warnings or errors:" >&2
  awk '/Loading game .KessumCar./ { on = 1 } on && !/^\[[^]]*\] \.\.\. /' "$log" | head -n 20 >&2
  exit 1
fi
# Forty-five steps of full throttle: the car leaves its place by more than
# a metre on the ground's plane.
moved="$(sed -n 's/^.*KessumCar: the car moved from (\([-0-9.]*\), [-0-9.]*, \([-0-9.]*\)) to (\([-0-9.]*\), [-0-9.]*, \([-0-9.]*\)).*$/\1 \2 \3 \4/p' "$log")"
if ! awk -v m="$moved" 'BEGIN { split(m, v, " "); dx = v[3] - v[1]; dz = v[4] - v[2]; exit !(dx * dx + dz * dz > 1) }'; then
  echo "The car did not move on the ground: '$moved'" >&2
  exit 1
fi

# The two frames: the car is the only blue thing (the ball's glow, blue at
# least 60 over red and 40 over green); the level is the lit ground, a
# light grey (red, green and blue within 12 of each other, from 150 up),
# where the empty background is a dark grey. Each picture shows both. The
# camera looks at the origin from (0, 16, 24) and the car drives towards
# +z, nearer the camera: its pixels lie lower in the second picture.
measure() { # <bmp> -> "<car pixels> <car centre x> <car centre row> <ground pixels>"
  od -An -v -tu1 "$1" | awk '
    { for (i = 1; i <= NF; ++i) b[n++] = $i }
    END {
      w = b[18] + 256 * b[19]; h = b[22] + 256 * b[23]; row = int((w * 3 + 3) / 4) * 4
      for (top = 0; top < h; ++top)
        for (x = 0; x < w; ++x) {
          at = 54 + (h - 1 - top) * row + x * 3
          bl = b[at]; g = b[at + 1]; r = b[at + 2]
          if (bl >= r + 60 && bl >= g + 40) { car++; cx += x; cy += top }
          else if (r - g < 12 && g - r < 12 && bl - g < 12 && g - bl < 12 && r >= 150) ground++
        }
      printf "%d %d %d %d\n", car, car ? cx / car : -1, car ? cy / car : -1, ground
    }'
}
for shot in KessumCarStart.bmp KessumCarEnd.bmp; do
  path="$(sed -n "s/^.*Write local GamePlayerFile \(.*$shot\)\.$/\1/p" "$log" | tail -n 1)"
  if [ -z "$path" ] || [ "$(head -c 2 "$path" 2>/dev/null)" != "BM" ]; then
    echo "The screenshot $shot is missing or is not a BMP picture: '$path'" >&2
    exit 1
  fi
  read -r car x y ground <<<"$(measure "$path")"
  echo "$shot: car $car pixels around ($x, $y), ground $ground pixels"
  if [ "$car" -lt 300 ] || [ "$ground" -lt 5000 ]; then
    echo "$shot does not show the car (at least 300 pixels) and the level (at least 5000)" >&2
    exit 1
  fi
  eval "${shot%.bmp}=\"$x $y\""
done
read -r x0 y0 <<<"$KessumCarStart"
read -r x1 y1 <<<"$KessumCarEnd"
if [ "$y1" -lt $((y0 + 10)) ]; then
  echo "The car's pixels did not move down the picture between the two frames: ($x0, $y0) and ($x1, $y1)" >&2
  exit 1
fi
echo "The player loaded the signed plug-in; the game's Lua drove a car over its level, its checkpoint handler ran each step."
