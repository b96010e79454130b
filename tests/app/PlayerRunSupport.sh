# Shared by the scripts that run the built player on a pack: sourced, it
# defines compile_handlers, add_kessum_plugin, sign_and_pack, player_preload
# and run_player.
#
# compile_handlers <game folder> <content folder>: compiles the game's Lua
# handlers (AIModels/<model>/<handler>.lua) into the content's scripts.
#
# add_kessum_plugin <content folder> <libKessum.so>: puts the plug-in and its
# manifest in the content's plug-in folder, as the engine's loader reads it.
#
# sign_and_pack <build directory> <content folder> <pack> <key> <certificate>
# <maker name>: makes the maker's key and a certificate for it, and packs the
# content with its plug-ins signed by them.
#
# run_player <build directory> <arguments...>: runs "<build>/Vantile" in the
# current folder, for at most two minutes, and returns its exit status.
#
# Mesa unloads its driver when the window closes, before the leak check at
# exit, so the check can no longer name the driver's frames and counts them
# to whatever library lies below the freed range. In a sanitized build the
# driver is loaded from the start (after the sanitizer runtime, which must
# come first) and stays to the end: its own leaks meet its suppression.
# awk reads ldd's whole output: leaving early would stop ldd with SIGPIPE,
# which pipefail turns into a silent failure of the caller.
compile_handlers() {
  local handler model name
  for handler in "$1"/AIModels/*/*.lua; do
    model="$(basename "$(dirname "$handler")")"
    name="$(basename "$handler" .lua)"
    luac5.1 -s -o "$2/Resources/Scripts/${model}_Handler_${name}.lub" "$handler"
  done
}

add_kessum_plugin() {
  local plugin="$1/Plugins/Kessum"
  mkdir -p "$plugin/Contents/Linux"
  cp "$2" "$plugin/Contents/Linux/libKessum.so"
  cat >"$plugin/Manifest.xml" <<'XML'
<?xml version="1.0"?>
<manifest>
  <plugin name="Kessum">
    <files>
      <platform type="Linux"><arch type="x86_64">libKessum.so</arch></platform>
    </files>
  </plugin>
</manifest>
XML
}

sign_and_pack() {
  openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=$6" \
    -keyout "$4" -out "$5" 2>/dev/null
  "$1/tools/kpx/kpx" create "$2" "$3" --sign-plugins "$5" "$4" >/dev/null
}

# player_preload <build directory>: prints what LD_PRELOAD must hold to run
# that build's player.
player_preload() {
  local asan dri preload
  asan="$(ldd "$1/Vantile" 2>/dev/null | awk '/libasan/ && !found {print $3; found = 1}')"
  dri=/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so
  preload="${LD_PRELOAD:-}"
  if [ -n "$asan" ] && [ -f "$dri" ]; then
    preload="$asan:$dri${preload:+:$preload}"
  fi
  echo "$preload"
}

run_player() {
  local build="$1"
  shift
  timeout --kill-after=10 120 env LD_PRELOAD="$(player_preload "$build")" "$build/Vantile" "$@"
}
