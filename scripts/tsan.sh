#!/usr/bin/env bash
# Builds with ThreadSanitizer in build/tsan and runs the thread tests there.
# Not part of the default test run: scripts/test.sh builds with ASan/UBSan,
# which cannot be combined with ThreadSanitizer.
# Only the programs that hold a selected test are built: the test programs
# whose GoogleTest suites' names match the pattern below, and the programs of
# the other tests (fuzz replays) the pattern selects.
# Usage: scripts/tsan.sh [extra ctest arguments]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"

bash scripts/install-deps.sh

build="${VANTILE_TSAN_BUILD_DIR:-build/tsan}"
jobs="${VANTILE_JOBS:-$(nproc)}"
if [ "$jobs" -gt 8 ]; then jobs=8; fi
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$here}"
export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}"
pattern="Thread|FileManager|Cache|ProgressData|LogTest|ParticleInstances|Movie"

cmake -S . -B "$build" -G Ninja \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVANTILE_SANITIZE=OFF \
  -DVANTILE_TSAN=ON \
  -DVANTILE_UNITY="${VANTILE_UNITY:-ON}" \
  -DVANTILE_BENCH=OFF
build="$(cd "$build" && pwd)"

# A GoogleTest suite is a CTest test of the program of its folder: the
# deepest folder above the source that has a <folder>_tests program.
known="$(ninja -C "$build" -t targets all | sed -n 's/^\([A-Za-z0-9_]*_tests\): phony$/\1/p')"
targets=()
for dir in $(grep -rlE --include='*.cpp' \
               "^\s*(TEST|TEST_F|TEST_P|TYPED_TEST|TYPED_TEST_P|INSTANTIATE_TEST_SUITE_P|INSTANTIATE_TYPED_TEST_SUITE_P)\(\s*[A-Za-z0-9_]*($pattern)" \
               tests | xargs -r -n1 dirname | sort -u); do
  folder="${dir#tests/}"
  while :; do
    name="${folder//\//_}_tests"
    if grep -qx "$name" <<<"$known"; then targets+=("$name"); break; fi
    if [ "$folder" = "${folder%/*}" ]; then break; fi
    folder="${folder%/*}"
  done
done
# Tests added by the build files (not GoogleTest suites): the program each
# selected one runs, and those of the fixtures it needs. CTest names a program
# it cannot find yet, and otherwise gives it first in the test's command.
while read -r program; do
  targets+=("$(basename "$program")")
done < <(ctest --test-dir "$build" -N -V -R "$pattern" 2>&1 |
           awk '/^Could not find executable / { print $5; missing = 1; next }
                / Test command: / { if (!missing) { sub(/.* Test command: */, ""); gsub(/"/, ""); print $1 }
                                    missing = 0 }' |
           grep "^$build/")
mapfile -t targets < <(printf '%s\n' "${targets[@]}" | sort -u)
echo "tsan.sh: building ${targets[*]}"
cmake --build "$build" -j "$jobs" --target "${targets[@]}"

# tests/tsan.supp holds the reports of libraries that are not ours.
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:history_size=4:suppressions=$here/tests/tsan.supp"

cd "$build"
# Tests that open a window run on a virtual X server when there is no display.
run=()
if [ -z "${DISPLAY:-}" ] && command -v xvfb-run >/dev/null; then run=(xvfb-run -a); fi
"${run[@]}" ctest --output-on-failure -j "$jobs" --timeout 600 -R "$pattern" "$@"
