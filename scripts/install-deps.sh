#!/usr/bin/env bash
# Installs the Debian 12 packages that building, running and testing PelRin need.
# Skips apt entirely when everything is already there, so repeated runs are quick.
set -euo pipefail

packages=(
  build-essential cmake pkg-config
  qt6-base-dev qt6-base-dev-tools libgl-dev
  libgtest-dev libfuse3-dev fuse3
  libtag1-dev libblkid-dev
  xvfb xauth x11-utils xdotool imagemagick openbox inotify-tools
  appstream desktop-file-utils dpkg-dev
  debootstrap zstd lintian
  bash-completion zsh fish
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

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  SUDO="sudo"
fi
echo "Installing: ${missing[*]}"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
