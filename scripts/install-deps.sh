#!/usr/bin/env bash
# Installs every Debian 12 package that building, running and testing Kelva needs.
# Safe to run again: packages already present are left as they are.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git python3
  qt6-base-dev qt6-base-private-dev qt6-base-dev-tools qt6-tools-dev qt6-tools-dev-tools qt6-l10n-tools
  qt6-image-formats-plugins libqt6svg6 qt6-wayland qt6-pdf-dev
  libgl-dev libglx-dev
  libssl-dev libxml2-dev libzip-dev libpsl-dev libicu-dev zip unzip
  libxcb1-dev libxcb-keysyms1-dev libxcb-screensaver0-dev libxcb-xtest0-dev
  libxkbcommon-dev libxkbcommon-x11-dev libx11-xcb-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  xvfb xauth xdotool x11-xkb-utils dbus dbus-x11 at-spi2-core curl openssl
  wamerican fonts-dejavu-core imagemagick desktop-file-utils time rsync
  wrk nginx-light clang libclang-rt-dev lld
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ "${#missing[@]}" -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update
  $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi
