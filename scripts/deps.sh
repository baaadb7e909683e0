#!/usr/bin/env bash
# Installs the Debian packages the keyer needs that are missing.
#   scripts/deps.sh run   - to build and run the program
#   scripts/deps.sh package - to build the Debian package as well
#   scripts/deps.sh test  - to build and run every test as well
set -euo pipefail

# The program needs only the sound client libraries: the desktop's own sound
# server (PulseAudio, or PipeWire's pipewire-pulse) plays them, and a second
# server installed here would fight it. The tests bring a server of their own.
run_pkgs=(cmake g++ make pkg-config ccache qt6-base-dev qt6-base-dev-tools libgl-dev
          libxcb1-dev libpulse-dev libsndfile1-dev libcanberra-dev libcanberra-pulse
          sound-theme-freedesktop qt6-translations-l10n fonts-liberation2 fonts-dejavu-core)
# dpkg-shlibdeps (dpkg-dev) computes the package's dependencies from the
# libraries the program links, finding them with file.
package_pkgs=(dpkg-dev file)
# librsvg2-bin: ImageMagick reads SVG through its rsvg-convert. lld: links the
# tests several times faster (the build falls back to the default linker).
# The audio tests run on both servers a desktop has: PulseAudio, and PipeWire
# with its PulseAudio server and WirePlumber on a session bus of their own.
# libpipewire-0.3-dev: the recorder that places frames by PipeWire's own
# graph clock, the reference for the sound benchmarks there.
# The keying benchmark's desktop runs: a system bus (dbus-daemon, dbus-bin),
# polkitd and rtkit grant real time as a desktop does; rt-tests' cyclictest
# shows what the machine gives a real-time thread.
# cwdaemon: the network keyer whose protocol the daemon speaks, its manual
# page that protocol's description and the daemon the peer of its benchmark.
test_pkgs=(libgtest-dev xvfb xauth x11-apps imagemagick librsvg2-bin
           pulseaudio pulseaudio-utils pipewire pipewire-bin pipewire-pulse wireplumber
           libpipewire-0.3-dev
           dbus-daemon dbus-bin polkitd rtkit rt-tests
           xdotool x11-xkb-utils desktop-file-utils libxml2-utils
           multimon-ng sox procps clang-14 libclang-rt-14-dev clang-format-14 lld python3-xlib
           lintian appstream man-db cwdaemon)

pkgs=("${run_pkgs[@]}")
case "${1:-run}" in
  package) pkgs+=("${package_pkgs[@]}") ;;
  test) pkgs+=("${package_pkgs[@]}" "${test_pkgs[@]}") ;;
esac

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
