#!/usr/bin/env bash
# Runs the kpx command as a user would and checks that each failure names
# its reason, that extract keeps existing files unless --force is given, and
# that create leaves its own output out of the pack.
# Usage: tests/tools/KpxRun.sh <kpx> <scratch directory>
set -euo pipefail
kpx="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
scratch="$2"
rm -rf "$scratch"
mkdir -p "$scratch/content/Games"
cd "$scratch"
failures=0

# expect <what> <exit code> <text on standard error> -- <kpx arguments>
expect() {
  local what="$1" code="$2" text="$3"
  shift 4
  local status=0
  "$kpx" "$@" >out.txt 2>err.txt || status=$?
  if [ "$status" -ne "$code" ] || ! grep -qF -- "$text" err.txt; then
    echo "$what: exit code $status (expected $code), standard error:" >&2
    cat err.txt >&2
    echo "expected to hold: $text" >&2
    failures=$((failures + 1))
  fi
}

printf 'game description' >content/Games/Demo.gam
printf 'a script' >content/main.lua
"$kpx" create content game.kpx >/dev/null

expect "a missing pack" 1 "kpx: cannot open 'missing.kpx': No such file or directory" -- list missing.kpx
expect "a folder given as pack" 1 "kpx: 'content' is not a pack, or its header or index is damaged" -- check content
printf 'some text, not a pack at all' >text.kpx
expect "a text file" 1 "kpx: 'text.kpx' is not a pack, or its header or index is damaged" -- list text.kpx
expect "a folder that cannot be read" 1 "cannot read folder 'nothing-here': No such file or directory" -- \
  create nothing-here out.kpx

# The last stored byte belongs to the entry stored last (names in order).
cp game.kpx damaged.kpx
size=$(stat -c %s damaged.kpx)
last=$(od -An -tu1 -j $((size - 1)) -N 1 damaged.kpx | tr -d ' ')
printf "$(printf '\\%03o' $((last ^ 0x10)))" | dd of=damaged.kpx bs=1 seek=$((size - 1)) conv=notrunc 2>/dev/null
expect "a damaged entry" 1 "kpx: entry 'main.lua' is damaged: it fails its checksum" -- check damaged.kpx
if [ "$(cat out.txt)" != "damaged.kpx: damaged, 1 of 2 entries" ] ||
  [ "$("$kpx" check game.kpx)" != "game.kpx: valid" ]; then
  echo "check does not sum up the damaged pack and the sound one:" >&2
  cat out.txt >&2
  failures=$((failures + 1))
fi
expect "extracting a damaged entry" 1 "kpx: cannot extract 'main.lua': it fails its checksum" -- \
  extract damaged.kpx damaged-out
if [ "$(cat damaged-out/Games/Demo.gam)" != "game description" ]; then
  echo "the undamaged entry of a damaged pack was not extracted" >&2
  failures=$((failures + 1))
fi

# A file where a folder should be.
mkdir -p blocked
printf 'a file' >blocked/Games
expect "a folder that cannot be made" 1 "kpx: cannot extract 'Games/Demo.gam': cannot make folder 'blocked/Games'" -- \
  extract game.kpx blocked

# Edited files stay unless --force is given.
"$kpx" extract game.kpx out >/dev/null
printf 'edited by hand' >out/main.lua
expect "extracting over an edited file" 1 "kpx: cannot extract 'main.lua': the file exists (--force replaces it)" -- \
  extract game.kpx out
if [ "$(cat out/main.lua)" != "edited by hand" ]; then
  echo "extract replaced an edited file without --force" >&2
  failures=$((failures + 1))
fi
"$kpx" extract game.kpx out --force >/dev/null
if [ "$(cat out/main.lua)" != "a script" ]; then
  echo "extract --force did not replace the file" >&2
  failures=$((failures + 1))
fi

# Packing a folder into itself, twice: the second pack does not hold the first.
"$kpx" create content content/self.kpx >/dev/null
"$kpx" create content content/self.kpx >/dev/null
if "$kpx" list content/self.kpx | grep -qF "self.kpx"; then
  echo "create packed its own output" >&2
  failures=$((failures + 1))
fi
if ! "$kpx" list content/self.kpx | grep -qF "version 6, 2 entries"; then
  echo "the pack made in its own folder does not hold the folder's two files:" >&2
  "$kpx" list content/self.kpx >&2
  failures=$((failures + 1))
fi

[ "$failures" -eq 0 ]
