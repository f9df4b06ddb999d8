#!/usr/bin/env bash
# Installs everything the build and the tests need on Debian 12 (idempotent; needs root or sudo).
set -euo pipefail

packages=(
    build-essential cmake pkg-config ccache patch
    juce-modules-source
    libflac-dev libogg-dev libvorbis-dev libmpg123-dev libpng-dev libjpeg-dev zlib1g-dev
    libfreetype-dev libasound2-dev libx11-dev libxrandr-dev libxinerama-dev libxcursor-dev libxext-dev
    fonts-dejavu-core
    libgtest-dev libbenchmark-dev valgrind
    libsndfile1-dev
    lame
    xvfb xdotool python3
    clang libclang-rt-14-dev clang-format
)

if [ "$(id -u)" -eq 0 ]; then
    sudo=""
else
    sudo="sudo"
fi

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ "${#missing[@]}" -gt 0 ]; then
    export DEBIAN_FRONTEND=noninteractive
    $sudo apt-get update -qq
    $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
