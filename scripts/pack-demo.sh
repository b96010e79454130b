#!/usr/bin/env bash
# Packs the demo game from its sources in demo/ with the tools of a build:
# compiles the handlers, writes the game and scene files (demopack) and
# makes "<stage>/run/Demo.kpx" beside the client's configuration file.
# Usage: scripts/pack-demo.sh <build directory> <stage directory>
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(cd "$1" && pwd)"
stage="$2"
cd "$here"

content="$stage/content"
rm -rf "$stage"
mkdir -p "$content/Resources/Scripts" "$stage/run"
for handler in demo/AIModels/*/*.lua; do
  model="$(basename "$(dirname "$handler")")"
  name="$(basename "$handler" .lua)"
  luac5.1 -s -o "$content/Resources/Scripts/${model}_Handler_${name}.lub" "$handler"
done
if [ -x "$build/tools/demopack/demopack" ]; then
  "$build/tools/demopack/demopack" demo "$content"
fi
"$build/tools/kpx/kpx" create "$content" "$stage/run/Demo.kpx"
cp demo/KVRClient.cfg "$stage/run/"
