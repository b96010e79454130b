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
# one compiler cache; the precompiled test headers need the cache's leniency.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$here}"
export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}"
werror=OFF
if [ -n "${CI:-}" ]; then werror=ON; fi
# Unity batches make a fresh build about twice as fast; VANTILE_UNITY=OFF
# suits editing one file at a time.
unity="${VANTILE_UNITY:-ON}"
# Sixteen suites of a test program share a process: each start of a
# sanitised program costs about two seconds of processor time, paid 600
# times over with one suite a process. VANTILE_SUITES_PER_PROCESS=1 runs
# each alone.
suites="${VANTILE_SUITES_PER_PROCESS:-16}"

build_start=$SECONDS
cmake -S . -B "$build" -G Ninja \
  -DCMAKE_BUILD_TYPE=Check \
  -DVANTILE_SANITIZE=ON \
  -DVANTILE_UNITY="$unity" \
  -DVANTILE_WERROR="$werror" \
  -DVANTILE_TEST_SUITES_PER_PROCESS="$suites"
cmake --build "$build" -j "$jobs"
# A unity batch hides a file that uses a header it does not include: in CI
# the files the recent commits changed are compiled on their own too.
standalone=0
if [ -n "${CI:-}" ]; then
  python3 scripts/check-standalone.py "$build" -j "$jobs" || standalone=$?
fi
build_seconds=$((SECONDS - build_start))

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1"
# The leak check's suppressions (tests/lsan.supp) are built into every program.
export LSAN_OPTIONS="print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

cd "$build"
test_start=$SECONDS
status=0
# Display-mode and full-screen tests need an X display; without one they
# run on a virtual X server.
if [ -z "${DISPLAY:-}" ] && command -v xvfb-run >/dev/null; then
  xvfb-run -a ctest --output-on-failure -j "$jobs" --timeout 600 "$@" || status=$?
else
  ctest --output-on-failure -j "$jobs" --timeout 600 "$@" || status=$?
fi
echo "test.sh: build ${build_seconds} s, tests $((SECONDS - test_start)) s"
if [ "$standalone" -ne 0 ]; then
  echo "test.sh: some changed files do not compile on their own (see check-standalone above)" >&2
  [ "$status" -ne 0 ] || status=$standalone
fi
exit $status
