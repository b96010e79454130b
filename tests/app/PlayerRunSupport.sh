# Shared by the scripts that run the built player on a pack: sourced, it
# defines run_player.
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
run_player() {
  local build="$1"
  shift
  local asan dri preload
  asan="$(ldd "$build/Vantile" 2>/dev/null | awk '/libasan/ && !found {print $3; found = 1}')"
  dri=/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so
  preload="${LD_PRELOAD:-}"
  if [ -n "$asan" ] && [ -f "$dri" ]; then
    preload="$asan:$dri${preload:+:$preload}"
  fi
  timeout --kill-after=10 120 env LD_PRELOAD="$preload" "$build/Vantile" "$@"
}
