#!/usr/bin/env bash
# Builds with ThreadSanitizer in build/tsan and runs the thread tests there.
# Not part of the default test run: scripts/test.sh builds with ASan/UBSan,
# which cannot be combined with ThreadSanitizer.
# Usage: scripts/tsan.sh [extra ctest arguments]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"

bash scripts/install-deps.sh

build="${VANTILE_TSAN_BUILD_DIR:-build/tsan}"
jobs="$(nproc)"
if [ "$jobs" -gt 8 ]; then jobs=8; fi

cmake -S . -B "$build" -G Ninja \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVANTILE_SANITIZE=OFF \
  -DVANTILE_TSAN=ON \
  -DVANTILE_BENCH=OFF
cmake --build "$build" -j "$jobs"

export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:history_size=4"

cd "$build"
ctest --output-on-failure -j "$jobs" --timeout 600 -R "Thread|FileManager|Cache|ProgressData|LogTest|ParticleInstances|Movie" "$@"
