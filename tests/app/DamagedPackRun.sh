#!/usr/bin/env bash
# Runs the player on the demo game with one entry damaged (its script, then
# its scene) and checks that it stops at once with exit code 1, names the
# pack and the entry on standard error and prints nothing else there, logs
# the reader's warning with both names, keeps the previous run's log and
# writes nothing where it starts. The runs have no sound output: ALSA, read
# with an empty configuration, has no default device, as on a machine
# without a sound card. The player says so in its log, not on the terminal.
# Usage: tests/app/DamagedPackRun.sh <build directory> <stage directory>
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="$(cd "$1" && pwd)"
stage="$2"

source "$here/tests/app/PlayerRunSetup.sh"
kpx="$build/tools/kpx/kpx"
: >alsa.conf
export ALSOFT_DRIVERS=alsa ALSA_CONFIG_PATH="$PWD/alsa.conf"

failures=0
for entry in Resources/Scripts/DemoMain_Handler_onInit.lub Scenes/DemoScene.scn; do
  python3 "$here/tests/app/damage_entry.py" "$kpx" Demo.kpx "$entry" Damaged.kpx
  # The damage hits the entry meant and no other.
  status=0
  "$kpx" check Damaged.kpx >/dev/null 2>check.txt || status=$?
  if [ "$status" -ne 1 ] || [ "$(cat check.txt)" != "kpx: entry '$entry' is damaged: it fails its checksum" ]; then
    echo "The damaged pack is not damaged in $entry alone:" >&2
    cat check.txt >&2
    exit 1
  fi
  pack="$(pwd -P)/Damaged.kpx"
  status=0
  timeout --kill-after=10 60 "$build/Vantile" Damaged.kpx 2>err.txt || status=$?
  expected="Vantile: cannot start $pack: entry '$entry' of pack '$pack' is damaged (it fails its checksum)"
  if [ "$status" -ne 1 ] || [ "$(cat err.txt)" != "$expected" ]; then
    echo "With $entry damaged the player ended with exit code $status (expected 1); standard error:" >&2
    cat err.txt >&2
    echo "expected the line: $expected" >&2
    failures=$((failures + 1))
  fi
  if ! grep -qF "SND Output : none (no sound device opened), sound is off" "$log"; then
    echo "The log does not say that sound is off:" >&2
    grep -F "SND" "$log" >&2 || true
    failures=$((failures + 1))
  fi
  if ! grep -qF "SND ALSA : " "$log"; then
    echo "ALSA's errors are missing from the log:" >&2
    grep -F "SND" "$log" >&2 || true
    failures=$((failures + 1))
  fi
  if ! grep -qE "PakFile::OpenFile : Open file CRC Check failed \(0x[0-9a-f]+ != 0x[0-9a-f]+\): entry '$entry' of pack '$pack'" "$log"; then
    echo "The log does not name the damaged entry $entry:" >&2
    grep -F "CRC" "$log" >&2 || true
    failures=$((failures + 1))
  fi
done
# Each run keeps the previous run's log: the one with the damaged script.
if ! grep -qF "entry 'Resources/Scripts/DemoMain_Handler_onInit.lub'" "$log.old"; then
  echo "The previous run's log was not kept as $log.old" >&2
  failures=$((failures + 1))
fi
# Nothing is written into the folder the player starts from.
left="$(ls -A | grep -vxE 'Demo.kpx|Damaged.kpx|KVRClient.cfg|alsa.conf|check.txt|err.txt' || true)"
if [ -n "$left" ]; then
  echo "The player wrote into the folder it was started from: $left" >&2
  failures=$((failures + 1))
fi
[ "$failures" -eq 0 ]
