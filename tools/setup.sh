#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the application need.
# Idempotent, and silent when everything is already there.
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config ccache lld
    juce-modules-source fst-dev
    libasound2-dev libjack-jackd2-dev libfreetype-dev libfontconfig-dev libx11-dev libxrandr-dev libxinerama-dev
    libxcursor-dev libxext-dev libgl-dev libcurl4-openssl-dev
    zlib1g-dev libpng-dev libjpeg-dev libflac-dev libvorbis-dev libogg-dev
    libgtest-dev libbenchmark-dev libsodium-dev
    clang-14 libclang-rt-14-dev
    xvfb xauth fonts-dejavu-core libgl1-mesa-dri
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -gt 0 ]; then
    if [ "$(id -u)" -ne 0 ]; then
        echo "setup: these packages are missing and installing them needs root: ${missing[*]}" >&2
        exit 1
    fi
    echo "setup: installing ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    # A fresh machine may be updating itself at boot: wait for its package manager to let go of
    # the lock (up to ten minutes) instead of failing at once.
    lock_wait=(-o DPkg::Lock::Timeout=600)
    apt-get "${lock_wait[@]}" update -qq
    apt-get "${lock_wait[@]}" install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
