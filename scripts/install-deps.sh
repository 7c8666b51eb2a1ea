#!/usr/bin/env bash
# Installs the Debian packages the project needs, only those missing.
# Usage: scripts/install-deps.sh [build|test|windows]
#   test adds the audio servers and Xvfb; windows is what the Windows build and
#   its tests under Wine need.
set -euo pipefail

what=${1:-test}
if [[ $what == windows ]]; then
    packages=(cmake ninja-build g++-mingw-w64-x86-64-posix googletest wine wine64
              nsis p7zip-full icoutils librsvg2-bin xvfb xauth
              pulseaudio pulseaudio-utils
              curl gpgv debian-keyring dpkg-dev libstb-dev)
else
    packages=(build-essential cmake ninja-build pkg-config
              qt6-base-dev qt6-svg-dev libqt6svg6 portaudio19-dev libasound2-dev libsndfile1-dev
              libpulse-dev libpipewire-0.3-dev libkissfft-dev libstb-dev)
fi
if [[ $what == test ]]; then
    packages+=(libgtest-dev libgmock-dev googletest libbenchmark-dev
               pulseaudio pulseaudio-utils libasound2-plugins alsa-utils
               pipewire pipewire-pulse wireplumber dbus
               xvfb xauth desktop-file-utils appstream dpkg-dev clang-format git ccache
               flac ffmpeg)
fi

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
done
sudo=()
[[ $(id -u) -ne 0 ]] && sudo=(sudo)
if [[ ${#missing[@]} -gt 0 ]]; then
    echo "Installing: ${missing[*]}" >&2
    "${sudo[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
fi

# The Windows build's FFT library: Debian's kissfft source package, of the
# version Debian's libkissfft-dev has, checked against its signature.
if [[ $what == windows ]]; then
    version=$(apt-cache policy libkissfft-dev | awk '/Candidate:/ {print $2}')
    version=${version%+b[0-9]*}
    dest=/usr/local/src/brimvale/kissfft
    if [[ ! -f $dest/kiss_fftr.c ]]; then
        echo "Fetching kissfft $version from Debian's sources" >&2
        "${sudo[@]}" "$(dirname "$0")/fetch-debian-source.sh" kissfft "$version" "$dest"
    fi
fi
