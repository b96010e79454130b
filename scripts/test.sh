#!/usr/bin/env bash
# Installs what is missing, builds with AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs every test.
# Usage: scripts/test.sh [extra ctest arguments, e.g. -L foundation]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"

bash scripts/install-deps.sh

build="${VANTILE_BUILD_DIR:-build/test}"
jobs="${VANTILE_JOBS:-$(nproc)}"
# Paths inside the tree are hashed relative to it, so clones and worktrees share
# one compiler cache.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$here}"
werror=OFF
if [ -n "${CI:-}" ]; then werror=ON; fi

cmake -S . -B "$build" -G Ninja \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVANTILE_SANITIZE=ON \
  -DVANTILE_WERROR="$werror"
cmake --build "$build" -j "$jobs"

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1"
export LSAN_OPTIONS="suppressions=$here/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

cd "$build"
# Display-mode and full-screen tests need an X display; without one they
# run on a virtual X server.
if [ -z "${DISPLAY:-}" ] && command -v xvfb-run >/dev/null; then
  xvfb-run -a ctest --output-on-failure -j "$jobs" --timeout 600 "$@"
else
  ctest --output-on-failure -j "$jobs" --timeout 600 "$@"
fi
