#!/usr/bin/env bash
# Packs the demo game with a build's tools, runs the player on it and checks
# from the client's log that the game started, entered its scene, ran its
# frames, read its camera and the last frame's draw count through its script,
# saved its last frame as a picture and quit by itself, and from the
# picture that the scene's shapes were drawn, that the falling ball came to
# rest on the block, that the shapes cast shadows on it and that the HUD's
# frame counter is drawn over them.
# Usage: tests/app/DemoRun.sh <build directory> <stage directory>
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="$(cd "$1" && pwd)"
stage="$2"

bash "$here/scripts/pack-demo.sh" "$build" "$stage"
cd "$stage/run"
source "$here/tests/app/PlayerRunSupport.sh"
status=0
run_player "$build" Demo.kpx || status=$?
if [ "$status" -ne 0 ]; then
  echo "The player ended with exit code $status" >&2
  tail -n 30 KVRClient.log >&2 || true
  exit 1
fi
for line in "Demo: hello from the demo game" \
            "Changing current user scene to : 'DemoScene'" \
            "Scene 'DemoScene' loaded" \
            "Demo: entered the scene DemoScene" \
            " ms a frame), quitting" \
            "DemoScreen.bmp."; do
  if ! grep -qF "$line" KVRClient.log; then
    echo "Missing from the client's log: $line" >&2
    tail -n 30 KVRClient.log >&2 || true
    exit 1
  fi
done
# The camera and debug packages reach the user's camera and the device's
# counters: a field of view and a draw count that are not 0.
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
# The scene is drawn: at least one pixel in a hundred differs from the
# colour at the lower left corner.
painted="$(od -An -v -tu1 "$shot" | awk '
  { for (i = 1; i <= NF; ++i) b[n++] = $i }
  END {
    w = b[18] + 256 * b[19]; h = b[22] + 256 * b[23]; row = int((w * 3 + 3) / 4) * 4
    r = b[56]; g = b[55]; bl = b[54]; c = 0
    for (y = 0; y < h; ++y)
      for (x = 0; x < w; ++x) {
        at = 54 + y * row + x * 3
        if (b[at] != bl || b[at + 1] != g || b[at + 2] != r) ++c
      }
    print (c * 100 >= w * h) ? "yes" : "no"
  }')"
if [ "$painted" != "yes" ]; then
  echo "The demo's screenshot holds only the background colour: its scene was not drawn ('$shot')" >&2
  exit 1
fi
# Colours worked out from the scene's settings, every colour being doubled
# on its way to the screen:
# - the ball glows 0x2040FF unlit: (64, 128, 255). It fell from y = 2 for
#   2.5 s; it is in the picture only if the block stopped it.
# - the block's top, lit by the sun from sin 0.8 = 0.717 above: emissive
#   0x20 + scene ambient 0x80 x ambient 0x40 (0x20) + diffuse 0x40 x 0.717
#   = 0.431, doubled: 220 in each channel;
# - where a crate or the ball hides the sun, the shadow ambient 0x7F
#   darkens it: 220 x 127 / 255 = 110.
counts="$(od -An -v -tu1 "$shot" | awk '
  function near(v, t) { return v >= t - 3 && v <= t + 3 }
  { for (i = 1; i <= NF; ++i) b[n++] = $i }
  END {
    w = b[18] + 256 * b[19]; h = b[22] + 256 * b[23]; row = int((w * 3 + 3) / 4) * 4
    ball = lit = dark = 0
    for (y = 0; y < h; ++y)
      for (x = 0; x < w; ++x) {
        at = 54 + y * row + x * 3
        bl = b[at]; g = b[at + 1]; r = b[at + 2]
        if (near(r, 64) && near(g, 128) && bl >= 250) ++ball
        if (near(r, 220) && near(g, 220) && near(bl, 220)) ++lit
        if (near(r, 110) && near(g, 110) && near(bl, 110)) ++dark
      }
    print ball, lit, dark
  }')"
read -r ball lit dark <<<"$counts"
if [ "$ball" -lt 5000 ]; then
  echo "The ball is not resting on the block: $ball of its pixels in the picture ('$shot')" >&2
  exit 1
fi
if [ "$lit" -lt 10000 ] || [ "$dark" -lt 500 ]; then
  echo "No shadow on the block: $lit lit and $dark shadowed pixels of its top ('$shot')" >&2
  exit 1
fi
# The HUD label across the top: its box spans x 160 to 640 and the rows 12
# to 72 from the top; its background, black at alpha 160, is drawn at alpha
# 160 x 160 / 255 = 100 over the clear colour 48: 48 x 155 / 255 = 29; its
# text is white.
label="$(od -An -v -tu1 "$shot" | awk '
  function near(v, t) { return v >= t - 2 && v <= t + 2 }
  { for (i = 1; i <= NF; ++i) b[n++] = $i }
  END {
    w = b[18] + 256 * b[19]; h = b[22] + 256 * b[23]; row = int((w * 3 + 3) / 4) * 4
    box = text = 0
    for (top = 12; top < 72; ++top)
      for (x = 160; x < 640; ++x) {
        at = 54 + (h - 1 - top) * row + x * 3
        bl = b[at]; g = b[at + 1]; r = b[at + 2]
        if (near(r, 29) && near(g, 29) && near(bl, 29)) ++box
        if (r >= 250 && g >= 250 && bl >= 250) ++text
      }
    print box, text
  }')"
read -r box text <<<"$label"
if [ "$box" -lt 20000 ] || [ "$text" -lt 100 ]; then
  echo "No HUD label with its text: $box pixels of its background and $text of its text ('$shot')" >&2
  exit 1
fi
if ! grep -qF "Created dynamic font page" KVRClient.log; then
  echo "The HUD's font made no glyphs" >&2
  exit 1
fi
echo "The demo game ran its scene, drew it with its shadows and its HUD, saved its screen and quit."
