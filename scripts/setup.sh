#!/usr/bin/env bash
# Installs every Debian package that building, testing and running the suite need.
# Skips apt entirely when everything is already present.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config git
  qt6-base-dev qt6-base-dev-tools qt6-multimedia-dev libqt6svg6
  libqscintilla2-qt6-dev qtkeychain-qt6-dev
  libcpp-httplib-dev libcurl4-openssl-dev libgumbo-dev libmpg123-dev
  python3-aiosmtpd openssl
  libavcodec-dev libavutil-dev libswscale-dev
  zlib1g-dev liblzma-dev libjpeg62-turbo-dev libpng-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev clang-format-14
  xvfb xauth x11-utils imagemagick fonts-dejavu-core fonts-noto-core
  desktop-file-utils
  gcc-mingw-w64-i686-win32 binutils-mingw-w64-i686 python3-pefile
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "setup: all packages present"
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "setup: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
