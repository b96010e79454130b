#!/usr/bin/env bash
# Packs the demo game with a build's tools, runs the player on it and checks
# from the client's log that the game started, entered its scene, ran its
# frames, saved its last frame as a picture and quit by itself, and from the
# picture that the scene's shapes were drawn.
# Usage: tests/app/DemoRun.sh <build directory> <stage directory>
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="$(cd "$1" && pwd)"
stage="$2"

bash "$here/scripts/pack-demo.sh" "$build" "$stage"
cd "$stage/run"
# Mesa unloads its driver when the window closes, before the leak check at
# exit, so the check can no longer name the driver's frames and counts them
# to whatever library lies below the freed range. In a sanitized build the
# driver is loaded from the start (after the sanitizer runtime, which must
# come first) and stays to the end: its own leaks meet its suppression.
asan="$(ldd "$build/Vantile" 2>/dev/null | awk '/libasan/ {print $3; exit}')"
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
            "Changing current user scene to : 'DemoScene'" \
            "Scene 'DemoScene' loaded" \
            "Demo: entered the scene DemoScene" \
            "Demo: frame 5, quitting" \
            "DemoScreen.bmp."; do
  if ! grep -qF "$line" KVRClient.log; then
    echo "Missing from the client's log: $line" >&2
    tail -n 30 KVRClient.log >&2 || true
    exit 1
  fi
done
shot="$(sed -n 's/^.*Write local GamePlayerFile \(.*DemoScreen\.bmp\)\.$/\1/p' KVRClient.log | tail -n 1)"
if [ -z "$shot" ] || [ "$(head -c 2 "$shot" 2>/dev/null)" != "BM" ]; then
  echo "The demo's screenshot is missing or is not a BMP picture: '$shot'" >&2
  exit 1
fi
# The scene's crates are drawn: at least one pixel in a hundred differs
# from the background colour, read at the lower left corner.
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
echo "The demo game ran its scene, drew it, saved its screen and quit."
