# Shared by the scripts that run the built player on a pack: sourced, it
# defines compile_handlers, add_kessum_plugin, sign_and_pack and run_player.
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
# current folder, for at most two minutes, and returns its exit status. Its
# standard error follows once it has ended, with a line that tells a leak
# found at exit from a failure of the leak check itself (which looked for
# none): either fails the run.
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

run_player() {
  local build="$1" errors status=0
  shift
  errors="$(mktemp)"
  timeout --kill-after=10 120 "$build/Vantile" "$@" 2>"$errors" || status=$?
  cat "$errors" >&2
  if grep -qF "LeakSanitizer has encountered a fatal error" "$errors"; then
    echo "The leak check failed at the player's exit: no leak was looked for" >&2
  elif grep -qF "ERROR: LeakSanitizer: detected memory leaks" "$errors"; then
    echo "The leak check found leaks at the player's exit" >&2
  fi
  rm -f "$errors"
  return "$status"
}
