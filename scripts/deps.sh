#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the Debian packages the keyer needs that are missing.
#   scripts/deps.sh run   - to build and run the program
#   scripts/deps.sh package - to build the Debian package as well
#   scripts/deps.sh test  - to build and run every test as well
#   scripts/deps.sh ci    - what CI runs as well: the tests and a check on a
#                           minimal Debian root (scripts/pristine.sh)
# Without root, it installs through sudo; where there is no sudo it says
# in one line what to install as root, and exits with status 2.
set -euo pipefail

# The program needs only the sound client libraries: the desktop's own sound
# server (PulseAudio, or PipeWire's pipewire-pulse) plays them, and a second
# server installed here would fight it. libcanberra's backend for the server
# (libcanberra-pulse) depends on a server, and so comes with the desktop's;
# where there is none, apt would bring PulseAudio with it. The tests bring
# a server of their own, and the backend with it.
# The window's fixed layout is drawn for Liberation Sans (fonts-liberation2).
run_pkgs=(cmake g++ make pkg-config ccache qt6-base-dev qt6-base-dev-tools libgl-dev
          libxcb1-dev libpulse-dev libsndfile1-dev libcanberra-dev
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
# clang-tidy-14 (run by scripts/tidy.py, in python3): ./test's static checks.
# cwdaemon: the network keyer whose protocol the daemon speaks, its manual
# page that protocol's description and the daemon the peer of its benchmark.
# tlf: a contest logger that keys through that protocol, driven in a tmux
# (tmux) by the daemon's logger test.
# iproute2: the daemon's test finds the machine's own non-loopback address
# with ip, to send a request where the daemon does not listen.
test_pkgs=(libgtest-dev xvfb xauth x11-apps imagemagick librsvg2-bin
           pulseaudio pulseaudio-utils pipewire pipewire-bin pipewire-pulse wireplumber
           libcanberra-pulse
           libpipewire-0.3-dev
           dbus-daemon dbus-bin polkitd rtkit rt-tests
           xdotool x11-xkb-utils desktop-file-utils libxml2-utils
           multimon-ng sox procps clang-14 libclang-rt-14-dev clang-format-14 clang-tidy-14
           lld python3 python3-xlib
           lintian appstream man-db cwdaemon tlf tmux iproute2)
# scripts/pristine.sh makes its minimal root with debootstrap and clones the
# tree into it with git.
ci_pkgs=(debootstrap git)

pkgs=("${run_pkgs[@]}")
case "${1:-run}" in
  package) pkgs+=("${package_pkgs[@]}") ;;
  test) pkgs+=("${package_pkgs[@]}" "${test_pkgs[@]}") ;;
  ci) pkgs+=("${package_pkgs[@]}" "${test_pkgs[@]}" "${ci_pkgs[@]}") ;;
  run) ;;
  *)
    echo "usage: scripts/deps.sh [run|package|test|ci]" >&2
    exit 2
    ;;
esac

missing=()
for p in "${pkgs[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'ok installed'; then
    missing+=("$p")
  fi
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

sudo_cmd=()
if [[ $(id -u) -ne 0 ]]; then
  if ! command -v sudo >/dev/null; then
    # A Debian installed with a root password has no sudo.
    echo "Missing packages; install them as root: apt-get install --no-install-recommends ${missing[*]}" >&2
    exit 2
  fi
  sudo_cmd=(sudo)
fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -q
"${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
