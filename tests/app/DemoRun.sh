#!/usr/bin/env bash
# Packs the demo game with a build's tools, runs the player on it as
# scripts/demo.sh does without a display (the camera flies its fixed path,
# the script saves the last frame and quits) and checks from the client's
# log that the game's scripts ran their scene without a warning or an
# error, from the picture that the sky, the sea, the terrain's grass and
# road, the crates and their shadows, the fire and the HUD's texts are
# drawn where the path leaves them, and from the sound it mixed that the
# music plays and a crate's landing is heard.
# Usage: tests/app/DemoRun.sh <build directory> <stage directory>
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="$(cd "$1" && pwd)"
stage="$2"

source "$here/tests/app/PlayerRunSetup.sh"
echo "DemoFlyThrough=1" >>KVRClient.cfg
# No sound device is reachable here: OpenAL Soft's wave-file back end
# mixes what the player plays, in real time, into DemoSound.wav (mono,
# 16-bit, 44100 Hz), which is checked below.
sound="$PWD/DemoSound.wav"
rm -f "$sound"
printf '[general]\nchannels = mono\nsample-type = int16\nfrequency = 44100\nhrtf = false\n[wave]\nfile = %s\n' \
  "$sound" >alsoft.conf
status=0
timeout --kill-after=10 120 env ALSOFT_DRIVERS=wave ALSOFT_CONF="$PWD/alsoft.conf" \
  "$build/Vantile" Demo.kpx || status=$?
if [ "$status" -ne 0 ]; then
  echo "The player ended with exit code $status" >&2
  tail -n 30 "$log" >&2 || true
  exit 1
fi
for line in "Demo: hello from the demo game" \
            "SND Driver : OpenAL Soft" \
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
  if ! grep -qF "$line" "$log"; then
    echo "Missing from the client's log: $line" >&2
    tail -n 30 "$log" >&2 || true
    exit 1
  fi
done
# From the game's start on, every line is a plain message: a script that
# fails, a resource that does not load or a call refused logs a warning
# ("!!!") or an error instead.
if awk '/Loading game .Demo./ { on = 1 } on && !/^\[[^]]*\] \.\.\. /' "$log" | grep -q .; then
  echo "The game logged warnings or errors:" >&2
  awk '/Loading game .Demo./ { on = 1 } on && !/^\[[^]]*\] \.\.\. /' "$log" | head -n 20 >&2
  exit 1
fi
# The camera and debug packages reach the user's camera and the device's
# counters: a field of view and a draw count that are not 0.
if ! grep -qE "Demo: the fire shows [1-9][0-9]* sparks" "$log"; then
  echo "The fire's particle emitter has no particles alive" >&2
  exit 1
fi
if ! grep -qE "Demo: camera field of view [1-9][0-9.]* degrees, [1-9][0-9]* draw calls in the last frame" "$log"; then
  echo "The demo's script did not log its camera's field of view and the last frame's draw calls" >&2
  grep -F "Demo:" "$log" >&2 || true
  exit 1
fi
shot="$(sed -n 's/^.*Write local GamePlayerFile \(.*DemoScreen\.bmp\)\.$/\1/p' "$log" | tail -n 1)"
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

# The sound. The mix starts when the sound device opens ("SND Driver"
# lines) and runs in real time, so the first crate lands about as many
# seconds into it as the log's clock (whole seconds) shows between the two.
# The mix is cut in windows of 0.2 s, one every 0.1 s, each weighed by a
# Hann window; in each, the amplitude at 70 Hz (the landing's thump, a
# 70 Hz sine of amplitude 0.8 that dies in a third of a second: the music
# holds no note under 87 Hz) and at 261.63 Hz (the music's C, in three of
# its four chords), by a single-bin Fourier sum scaled so that a steady
# sine of amplitude A gives A, and the window's root mean square.
seconds() { sed -n "s/^\[[^ ]* \([0-9][0-9]\):\([0-9][0-9]\):\([0-9][0-9]\)\] .*$1.*/\1 \2 \3/p" "$log" | head -n 1 |
  awk '{ print $1 * 3600 + $2 * 60 + $3 }'; }
opened="$(seconds "SND Driver :")"
landed="$(seconds "Demo: a crate landed")"
if [ -z "$opened" ] || [ -z "$landed" ] || [ ! -s "$sound" ]; then
  echo "No sound device was opened, no crate landed or no sound was written ('$sound')" >&2
  exit 1
fi
landing=$(((landed - opened + 86400) % 86400))
# The RIFF chunks after the 12-byte header: the format's channel count,
# rate and bits, then the data chunk's place and size.
read -r channels rate bits data size <<<"$(od -An -v -tu1 -N 512 "$sound" | awk '
  { for (i = 1; i <= NF; ++i) b[n++] = $i }
  function le(at, count,   v, k) { v = 0; for (k = count - 1; k >= 0; --k) v = v * 256 + b[at + k]; return v }
  END {
    for (at = 12; at + 8 <= n; at += 8 + size + size % 2) {
      tag = sprintf("%c%c%c%c", b[at], b[at + 1], b[at + 2], b[at + 3]); size = le(at + 4, 4)
      if (tag == "fmt ") { channels = le(at + 10, 2); rate = le(at + 12, 4); bits = le(at + 22, 2) }
      if (tag == "data") { print channels, rate, bits, at + 8, size; exit }
    }
  }')"
if [ "${channels:-0}" -ne 1 ] || [ "${bits:-0}" -ne 16 ] || [ "${rate:-0}" -le 0 ]; then
  echo "The sound mix is not mono 16-bit PCM ('$sound')" >&2
  exit 1
fi
heard="$(od -An -v -td2 -j "$data" -N "$size" "$sound" | awk -v rate="$rate" -v landing="$landing" '
  BEGIN {
    pi = 3.14159265358979; w = int(rate / 5); hop = int(w / 2)
    for (k = 0; k < w; ++k) {
      hann = 0.5 - 0.5 * cos(2 * pi * k / (w - 1))
      c70[k] = hann * cos(2 * pi * 70 * k / rate); s70[k] = hann * sin(2 * pi * 70 * k / rate)
      cC[k] = hann * cos(2 * pi * 261.63 * k / rate); sC[k] = hann * sin(2 * pi * 261.63 * k / rate)
    }
  }
  { for (i = 1; i <= NF; ++i) x[n++] = $i / 32768 }
  END {
    for (start = 0; start + w <= n; start += hop) {
      a = b = c = d = e = 0
      for (k = 0; k < w; ++k) {
        v = x[start + k]; a += v * c70[k]; b += v * s70[k]; c += v * cC[k]; d += v * sC[k]; e += v * v
      }
      t = start / rate; thump = 4 * sqrt(a * a + b * b) / w; tone = 4 * sqrt(c * c + d * d) / w
      if (sqrt(e / w) > 0.05) loud += hop / rate
      if (tone > 0.08) notes++
      # Before the first crate can have landed, and around its landing.
      if (t + 0.2 < landing - 1.5 && thump > early) early = thump
      if (t >= landing - 1.5 && t <= landing + 2.5 && thump > late) late = thump
    }
    printf "%.1f %d %.3f %.3f %.1f\n", loud, notes, early, late, n / rate
  }')"
read -r loud notes early late length <<<"$heard"
echo "Sound: $length s mixed, $loud s of it audible, $notes windows with the music's C, thump at 70 Hz $early before the first landing and $late around it ($landing s in)"
awk -v loud="$loud" -v notes="$notes" -v early="$early" -v late="$late" 'BEGIN {
  if (loud < 2) { print "The music is not heard: under 2 s of the mix are audible" > "/dev/stderr"; bad = 1 }
  if (notes < 3) { print "The music is not heard: its C shows in fewer than 3 windows" > "/dev/stderr"; bad = 1 }
  if (late < 0.05) { print "The landing is not heard: no thump at 70 Hz of 0.05 or more around it" > "/dev/stderr"; bad = 1 }
  if (early >= 0.03) { print "A thump at 70 Hz is heard before any crate landed" > "/dev/stderr"; bad = 1 }
  exit bad
}' || fail=1
if [ "$fail" -ne 0 ]; then
  exit 1
fi
echo "The demo game flew its camera over its scene, drew its terrain, sea, sky, crates and their shadows, fire and HUD, played its music and the landing, saved its screen and quit."
