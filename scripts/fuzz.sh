#!/usr/bin/env bash
# Builds the fuzz harnesses with clang and libFuzzer (with AddressSanitizer
# and UndefinedBehaviorSanitizer) in their own build folder, writes their
# seed corpora with the engine's writers, and runs them.
# Usage: scripts/fuzz.sh [harness] [seconds]
#   harness  one of the names in tests/fuzz/CMakeLists.txt (Pack, XML, ...);
#            all of them, one after another, when empty or "all"
#   seconds  how long each harness runs (default 600)
# Findings (crashing inputs) are written to build/fuzz/findings/<harness>/.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"

harness="${1:-all}"
seconds="${2:-600}"
build="${VANTILE_FUZZ_BUILD_DIR:-build/fuzz}"
jobs="${VANTILE_JOBS:-$(nproc)}"

bash scripts/install-deps.sh
# clang and its libFuzzer runtime.
if ! command -v clang++-14 >/dev/null ||
   ! ls /usr/lib/llvm-14/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1; then
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends clang-14 libclang-rt-14-dev
fi

export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$here}"
cmake -S . -B "$build" -G Ninja \
  -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVANTILE_SANITIZE=ON -DVANTILE_FUZZ=ON \
  -DVANTILE_TESTS=OFF -DVANTILE_BENCH=OFF

all=$(sed -n '/^set(VANTILE_FUZZ_HARNESSES/,/)/p' tests/fuzz/CMakeLists.txt |
      tr -d '()' | sed 's/set//; s/VANTILE_FUZZ_HARNESSES//' | tr -s ' \n' ' ')
if [ "$harness" = "all" ] || [ -z "$harness" ]; then
  harnesses=$all
else
  harnesses=$harness
fi

targets="fuzz_seeds"
for h in $harnesses; do targets="$targets ${h}Fuzz"; done
# shellcheck disable=SC2086
cmake --build "$build" -j "$jobs" --target $targets

corpus="$build/corpus"
"$build/tests/fuzz/fuzz_seeds" "$corpus"

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1"
# The leak check's suppressions (tests/lsan.supp) are built into every program.
export LSAN_OPTIONS="print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

status=0
for h in $harnesses; do
  work="$build/work/$h"
  findings="$build/findings/$h"
  mkdir -p "$work" "$findings" "$corpus/$h"
  seeds=("$work" "$corpus/$h")
  if [ -d "tests/fuzz/faults/$h" ]; then seeds+=("tests/fuzz/faults/$h"); fi
  echo "fuzz.sh: running $h for $seconds s"
  # New inputs go to the first folder; the others are read only.
  if ! "$build/tests/fuzz/${h}Fuzz" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
       -max_len=65536 -print_final_stats=1 -artifact_prefix="$findings/" "${seeds[@]}" \
       2>&1 | tee "$build/$h.log" | grep -E '^(#[0-9]+ *DONE|==|SUMMARY|stat::number_of_executed_units|[^[:space:]#"]+: check failed: )'; then
    :
  fi
  # A harness's failed check is a line of its own; the plug-in's log texts
  # that say "check failed" come back inside dictionary entries too.
  if ! grep -q 'stat::number_of_executed_units' "$build/$h.log" || grep -qE 'ERROR: (libFuzzer|AddressSanitizer|LeakSanitizer)|^[^[:space:]#"]+: check failed: |runtime error' "$build/$h.log"; then
    echo "fuzz.sh: $h found a fault; see $build/$h.log and $findings/"
    status=1
  fi
done
exit $status
