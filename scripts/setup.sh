#!/usr/bin/env bash
# Brings a Debian 12 machine to the point where Orvane builds: installs the
# missing packages, then configures and builds the build tree of one preset.
#   scripts/setup.sh app      release build in build/
#   scripts/setup.sh test     sanitizer build with the tests in build-test/,
#                             warnings as errors
#   scripts/setup.sh tsan     the tests of the threads with ThreadSanitizer in
#                             build-tsan/ (scripts/run_tsan.sh runs them)
#   scripts/setup.sh fuzz     the readers' fuzz targets in build-fuzz/
#   scripts/setup.sh bench    release build of the benchmarks in build-rel/
#   scripts/setup.sh package  only the tools and build dependencies of the
#                             Debian package (debian/control); see package.sh
# Each build is a preset of CMakePresets.json (cmake --preset NAME).
set -euo pipefail

kind=${1:-app}
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

packages=(
    g++ make cmake pkg-config ca-certificates
    qt6-base-dev qt6-tools-dev qt6-l10n-tools qt6-translations-l10n
    libfluidsynth-dev fluid-soundfont-gm librtmidi-dev libcurl4-openssl-dev libsndfile1-dev libpulse-dev
    libpipewire-0.3-dev
    libjack-dev libasound2-dev libdbus-1-dev
    fonts-liberation2 fonts-ipafont-gothic fonts-dejavu-core
)
case "$kind" in
    test | tsan | fuzz | bench)
        # jackd1 keeps librtmidi-dev installed, where jackd2 alone would
        # remove it; the tests of Orvane's own ports start its server.
        # dbus-daemon is the private system bus of the RealtimeKit tests.
        # timgm6mb-soundfont is the small SoundFont the tests choose beside
        # the default. pipewire, pipewire-bin and wireplumber make the
        # private PipeWire session of the native output's tests.
        packages+=(googletest libgtest-dev libgmock-dev python3 python3-mido clang
                   clang-format clang-tidy
                   pulseaudio pulseaudio-utils
                   libclang-rt-dev desktop-file-utils appstream shared-mime-info jackd1
                   dbus-daemon timgm6mb-soundfont pipewire pipewire-bin wireplumber)
        ;;
    app) ;;
    package)
        # The build dependencies come from debian/control, below.
        packages=(dpkg-dev debhelper lintian)
        ;;
    *)
        echo "usage: scripts/setup.sh [app|test|tsan|fuzz|bench|package]" >&2
        exit 2
        ;;
esac

# apt-get as root, or through sudo.
apt_get() {
    local sudo_cmd=()
    if [ "$(id -u)" -ne 0 ]; then
        command -v sudo >/dev/null || { echo "Run as root or install sudo." >&2; exit 1; }
        sudo_cmd=(sudo)
    fi
    # Passed through env: sudo drops the caller's environment.
    "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get "$@"
}

missing=()
for p in "${packages[@]}"; do
    status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
    [ "$status" = "install ok installed" ] || missing+=("$p")
done

updated=no
if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    apt_get update -q
    updated=yes
    apt_get install -y -q --no-install-recommends "${missing[@]}"
fi

if [ "$kind" = package ]; then
    if ! dpkg-checkbuilddeps "$root/debian/control" 2>/dev/null; then
        echo "Installing the build dependencies of debian/control"
        [ "$updated" = yes ] || apt_get update -q
        apt_get build-dep -y -q --no-install-recommends "$root"
    fi
    exit 0
fi

jobs=$(nproc 2>/dev/null || echo 2)
cd "$root"
cmake --preset "$kind"
cmake --build --preset "$kind" -j "$jobs"
