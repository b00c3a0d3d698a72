#!/usr/bin/env bash
# Brings a Debian 12 machine to the point where Orvane builds: installs the
# missing packages, then configures and builds one of the two build trees.
#   scripts/setup.sh app    release build in build/
#   scripts/setup.sh test   sanitizer build with the tests in build-test/
set -euo pipefail

kind=${1:-app}
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

packages=(
    g++ make cmake pkg-config ca-certificates
    qt6-base-dev qt6-tools-dev qt6-l10n-tools qt6-translations-l10n libfluidsynth-dev fluid-soundfont-gm librtmidi-dev libcurl4-openssl-dev
    libsndfile1-dev
    fonts-liberation2 fonts-ipafont-gothic fonts-dejavu-core
)
if [ "$kind" = test ]; then
    packages+=(googletest libgtest-dev libgmock-dev python3 python3-mido clang libclang-rt-dev)
fi

missing=()
for p in "${packages[@]}"; do
    status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
    [ "$status" = "install ok installed" ] || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    sudo_cmd=()
    if [ "$(id -u)" -ne 0 ]; then
        command -v sudo >/dev/null || { echo "Run as root or install sudo." >&2; exit 1; }
        sudo_cmd=(sudo)
    fi
    # Passed through env: sudo drops the caller's environment.
    sudo_cmd+=(env DEBIAN_FRONTEND=noninteractive)
    "${sudo_cmd[@]}" apt-get update -q
    "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

jobs=$(nproc 2>/dev/null || echo 2)
if [ "$kind" = test ]; then
    cmake -S "$root" -B "$root/build-test" -DCMAKE_BUILD_TYPE=Debug -DORVANE_SANITIZE=ON \
        -DORVANE_TESTS=ON
    cmake --build "$root/build-test" -j "$jobs"
else
    cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=Release -DORVANE_TESTS=OFF
    cmake --build "$root/build" -j "$jobs"
fi
