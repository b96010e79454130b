#!/usr/bin/env bash
# Packs the demo game with a build's tools, runs the player on it as
# scripts/demo.sh does without a display (the camera flies its fixed path,
# the script saves the last frame and quits) and checks from the client's
# log that the game's scripts ran their scene without a warning or an
# error, and from the picture that the sky, the sea, the terrain's grass
# and road, the crates and their shadows, the fire and the HUD's texts are
# drawn where the path leaves them.
# Usage: tests/app/DemoRun.sh <build directory> <stage directory>
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="$(cd "$1" && pwd)"
stage="$2"

bash "$here/scripts/pack-demo.sh" "$build" "$stage"
echo "DemoFlyThrough=1" >>"$stage/run/KVRClient.cfg"
cd "$stage/run"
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
status=0
timeout --kill-after=10 120 env LD_PRELOAD="$preload" "$build/Vantile" Demo.kpx || status=$?
if [ "$status" -ne 0 ]; then
  echo "The player ended with exit code $status" >&2
  tail -n 30 KVRClient.log >&2 || true
  exit 1
fi
for line in "Demo: hello from the demo game" \
            "Client option: DemoFlyThrough = 1" \
            "Changing current user scene to : 'DemoScene'" \
            "Terrain loaded (1 chunks" \
            "Scene 'DemoScene' loaded" \
            "Demo: entered the scene DemoScene" \
            "Demo: the ocean is made" \
            "Demo: the fire has 1 particle emitter" \
            "Demo: flying the camera for" \
            "Demo: a crate landed" \
            "Demo: dropped crate 1" \
            "Created dynamic font page" \
            " ms a frame), quitting" \
            "DemoScreen.bmp."; do
  if ! grep -qF "$line" KVRClient.log; then
    echo "Missing from the client's log: $line" >&2
    tail -n 30 KVRClient.log >&2 || true
    exit 1
  fi
done
# From the game's start on, every line is a plain message: a script that
# fails, a resource that does not load or a call refused logs a warning
# ("!!!") or an error instead.
if awk '/Loading game .Demo./ { on = 1 } on && !/^\[[^]]*\] \.\.\. /' KVRClient.log | grep -q .; then
  echo "The game logged warnings or errors:" >&2
  awk '/Loading game .Demo./ { on = 1 } on && !/^\[[^]]*\] \.\.\. /' KVRClient.log | head -n 20 >&2
  exit 1
fi
# The camera and debug packages reach the user's camera and the device's
# counters: a field of view and a draw count that are not 0.
if ! grep -qE "Demo: the fire shows [1-9][0-9]* sparks" KVRClient.log; then
  echo "The fire's particle emitter has no particles alive" >&2
  exit 1
fi
if ! grep -qE "Demo: camera field of view [1-9][0-9.]* degrees, [1-9][0-9]* draw calls in the last frame" KVRClient.log; then
  echo "The demo's script did not log its camera's field of view and the last frame's draw calls" >&2
  grep -F "Demo:" KVRClient.log >&2 || true
  exit 1
fi
shot="$(sed -n 's/^.*Write local GamePlayerFile \(.*DemoScreen\.bmp\)\.$/\1/p' KVRClient.log | tail -n 1)"
if [ -z "$shot" ] || [ "$(head -c 2 "$shot" 2>/dev/null)" != "BM" ]; then
  echo "The demo's screenshot is missing or is not a BMP picture: '$shot'" >&2
  exit 1
fi
# Regions of the 800 x 600 picture (x from the left, rows from the top) and
# what covers them at the end of the camera's path, with the share of their
# pixels that must be of that kind:
# - sky: x 0-800, rows 80-160, the upper part of the view: blue, the blue
#   at least 60 over the red and 40 over the green (the sky's faces run
#   from (40, 90, 190) to (175, 205, 235));
# - sea: x 330-470, rows 195-235, between the hills where the road goes
#   down: blue as the sky but darker (the surface colour (5, 46, 77) mixed
#   with the sky it reflects): red + green + blue under 330, where the
#   sky's is above 350;
# - terrain: x 0-90 and 650-800, rows 440-530, grass on both sides of the
#   road: green, at least 25 over red and blue (albedo (40, 80, 25), lit
#   or in the shade of the hills);
# - road: x 230-340, rows 440-475, the road that runs away from the
#   viewer, between its white dashes: grey (albedo 50 in each channel, lit:
#   red, green and blue within 10 of each other, from 60 to 150);
# - the title's label: x 160-640, rows 12-60: white text;
# - the frame rate: x 10-180, rows 560-590: yellow text;
# - the button: x 595-780, rows 548-590: its red background (200, 60, 40)
#   and its white text.
# Crates: the checker's light colour (247, 195, 99), lit, anywhere in the
# middle of the picture (x 200-640, rows 250-470), where they came to rest.
# Their shadows, in the same region, on the road beside them: the lit road
# (about 98 in each channel) times the shadow ambient colour (0.5, 0.5,
# 0.55) is a darker grey, a little bluer: red and green within 8 of each
# other, blue 0 to 14 over green, green from 35 to 75 (the crates' dark
# squares are brown, the sunlit road lighter).
# The fire: x 640-760, rows 260-345, its yellow sparks (255, 208, 64)
# added over the ground.
counts="$(od -An -v -tu1 "$shot" | awk '
  function inside(x, top, x0, x1, t0, t1) { return x >= x0 && x < x1 && top >= t0 && top < t1 }
  { for (i = 1; i <= NF; ++i) b[n++] = $i }
  END {
    w = b[18] + 256 * b[19]; h = b[22] + 256 * b[23]; row = int((w * 3 + 3) / 4) * 4
    for (top = 0; top < h; ++top)
      for (x = 0; x < w; ++x) {
        at = 54 + (h - 1 - top) * row + x * 3
        bl = b[at]; g = b[at + 1]; r = b[at + 2]
        blue = bl >= r + 60 && bl >= g + 40
        white = r >= 240 && g >= 240 && bl >= 240
        if (inside(x, top, 0, 800, 80, 160)) { sky += blue && r + g + bl > 350; skyAll++ }
        if (inside(x, top, 330, 470, 195, 235)) { sea += blue && r + g + bl < 330; seaAll++ }
        if (inside(x, top, 0, 90, 440, 530) || inside(x, top, 650, 800, 440, 530)) {
          grass += g >= r + 25 && g >= bl + 25; grassAll++
        }
        if (inside(x, top, 230, 340, 440, 475)) {
          road += r - g < 10 && g - r < 10 && bl - g < 10 && g - bl < 10 && r >= 60 && r <= 150; roadAll++
        }
        if (inside(x, top, 640, 760, 260, 345)) fire += r >= 240 && g >= 170 && bl <= 170
        if (inside(x, top, 200, 640, 250, 470)) {
          crate += r >= 200 && g >= 140 && g <= 225 && bl <= 140 && r >= g + 25
          shadow += r - g < 8 && g - r < 8 && bl - g >= 0 && bl - g <= 14 && g >= 35 && g <= 75
        }
        if (inside(x, top, 160, 640, 12, 60)) title += white
        if (inside(x, top, 10, 180, 560, 590)) rate += r >= 200 && g >= 200 && bl <= 100
        if (inside(x, top, 595, 780, 548, 590)) { button += r >= 200 && g <= 160 && bl <= 140; buttonText += white }
      }
    print int(100 * sky / skyAll), int(100 * sea / seaAll), int(100 * grass / grassAll), int(100 * road / roadAll), crate, shadow, fire, title, rate, button, buttonText
  }')"
read -r sky sea grass road crate shadow fire title rate button buttonText <<<"$counts"
echo "Sky $sky%, sea $sea%, grass $grass%, road $road%, crate $crate, shadow $shadow, fire $fire, title $title, frame rate $rate, button $button and $buttonText pixels"
fail=0
check() { # <what> <value> <least>
  if [ "$2" -lt "$3" ]; then
    echo "The screenshot lacks $1: $2 where at least $3 are expected ('$shot')" >&2
    fail=1
  fi
}
check "sky (per cent of its region)" "$sky" 90
check "sea (per cent of its region)" "$sea" 90
check "terrain grass (per cent of its regions)" "$grass" 90
check "road (per cent of its region)" "$road" 90
check "crates (pixels)" "$crate" 1500
check "the crates' shadows on the road (pixels)" "$shadow" 400
check "the fire (pixels)" "$fire" 300
check "the title's text (pixels)" "$title" 300
check "the frame rate's text (pixels)" "$rate" 30
check "the button (pixels)" "$button" 3000
check "the button's text (pixels)" "$buttonText" 150
if [ "$fail" -ne 0 ]; then
  exit 1
fi
echo "The demo game flew its camera over its scene, drew its terrain, sea, sky, crates and their shadows, fire and HUD, saved its screen and quit."
