#!/usr/bin/env bash
# Measures what CI pays: a fresh clone of the committed tree, built and tested
# by scripts/test.sh on two cores with the compiler cache off. Dependencies are
# installed first and not counted.
# Usage: scripts/ci-time.sh   (VANTILE_CI_CORES=6,7 picks the cores; the last
# two of the machine by default)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"

bash scripts/install-deps.sh

last=$(($(nproc) - 1))
cores="${VANTILE_CI_CORES:-$((last > 0 ? last - 1 : 0)),$last}"
work="$(mktemp -d /tmp/vantile-ci-time.XXXXXX)"
trap 'rm -rf "$work"' EXIT
git clone -q "$here" "$work/clone"
echo "ci-time: $(git -C "$work/clone" log -1 --format='%h %s') on cores $cores"

log="$work/test.log"
start=$SECONDS
status=0
( cd "$work/clone" && CI=true CCACHE_DISABLE=1 VANTILE_JOBS=2 \
    taskset -c "$cores" bash scripts/test.sh ) >"$log" 2>&1 || status=$?
total=$((SECONDS - start))

grep -E "tests passed|tests failed|^test.sh:|^check-standalone:" "$log" || true
phases="$(grep -E '^test.sh: build [0-9]+ s, tests [0-9]+ s' "$log" | tail -n 1 || true)"
if [ -n "$phases" ]; then
  build=$(sed -E 's/.*build ([0-9]+) s.*/\1/' <<<"$phases")
  tests=$(sed -E 's/.*tests ([0-9]+) s.*/\1/' <<<"$phases")
  printf 'ci-time: build %dm%02ds, tests %dm%02ds, total %dm%02ds\n' \
    $((build / 60)) $((build % 60)) $((tests / 60)) $((tests % 60)) $((total / 60)) $((total % 60))
else
  printf 'ci-time: total %dm%02ds (the build did not finish)\n' $((total / 60)) $((total % 60))
fi
if [ "$status" -ne 0 ]; then
  kept="${TMPDIR:-/tmp}/ci-time-failed.log"
  cp "$log" "$kept"
  echo "ci-time: scripts/test.sh failed ($status); its whole output is in $kept, the end of it:" >&2
  tail -n 60 "$log" >&2
fi
exit "$status"
