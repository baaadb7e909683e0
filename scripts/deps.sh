#!/usr/bin/env bash
# Installs the Debian packages the keyer needs that are missing.
#   scripts/deps.sh run   - to build and run the program
#   scripts/deps.sh test  - to build and run every test as well
set -euo pipefail

run_pkgs=(cmake g++ make pkg-config ccache qt6-base-dev qt6-base-dev-tools libgl-dev
          libpulse-dev fonts-liberation2 fonts-dejavu-core pulseaudio)
test_pkgs=(libgtest-dev xvfb xauth x11-apps imagemagick pulseaudio-utils
           xdotool desktop-file-utils libxml2-utils multimon-ng sox clang-14 libclang-rt-14-dev
           clang-format-14)

pkgs=("${run_pkgs[@]}")
if [[ "${1:-run}" == test ]]; then pkgs+=("${test_pkgs[@]}"); fi

missing=()
for p in "${pkgs[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'ok installed'; then
    missing+=("$p")
  fi
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "Installing: ${missing[*]}"
sudo_cmd=()
if [[ $(id -u) -ne 0 ]]; then sudo_cmd=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -q
"${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
