#!/usr/bin/env bash
# Installs every Debian package the project builds, tests and runs with.
# Idempotent and non-interactive; refreshes the package lists only when
# something is missing.
set -euo pipefail

packages=(
  # build tools
  build-essential cmake ninja-build ccache pkg-config git lld
  # tests and benchmarks
  googletest libgtest-dev libgmock-dev libbenchmark-dev libexpat1-dev xvfb xauth
  # engine dependencies
  liblua5.1-0-dev lua5.1 zlib1g-dev liblzma-dev libucl-dev libjpeg-dev
  libfreetype-dev libfontconfig-dev fonts-dejavu-core libogg-dev libvorbis-dev libtheora-dev
  libode-dev libssl-dev libgl-dev libegl-dev libosmesa6-dev libgl1-mesa-dri
  libopenal-dev libalut-dev libenet-dev libsdl2-dev glslang-tools
  # outside image decoder the image tests compare with
  imagemagick
  # reference transform the ocean benchmark compares with
  libfftw3-dev
  # peer 3D library the player's frame benchmark compares with
  libirrlicht-dev
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "install-deps: installing ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
