#!/bin/bash
# Installs the Debian 12 packages the program, its tests and its help need.
# Idempotent: installs only what is missing; uses sudo only when not root.
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config clang-format
    qt6-base-dev qt6-base-dev-tools libgl-dev libxkbcommon-dev
    qt6-tools-dev qt6-tools-dev-tools qt6-documentation-tools assistant-qt6
    libfbclient2 firebird3.0-server-core firebird3.0-utils firebird-dev firebird3.0-server
    libsodium-dev libssl-dev fonts-noto-cjk qt6-translations-l10n
    xvfb xauth
    libpoppler-qt6-dev libuchardet-dev libminizip-dev zlib1g-dev qt6-image-formats-plugins
    libsqlite3-dev manpages-ja
    tesseract-ocr tesseract-ocr-jpn tesseract-ocr-eng
    libsane-dev img2pdf libjpeg-turbo-progs
)

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$package")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
[ "$(id -u)" -ne 0 ] && sudo=(sudo)
echo "Installing: ${missing[*]}"
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
