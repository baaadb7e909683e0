#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the Debian package morse-keyer_VERSION_ARCH.deb.
#   scripts/package.sh [BUILD-DIR [OUT-DIR]]
# BUILD-DIR (default build-deb) is configured, when it has no configuration
# yet, without the tests and with Debian's own build flags (hardening
# included), so that the package is built as the distribution builds its
# own. A build directory that exists already, such as ./test's build/, is
# packaged as it is: what is built is not built again. The package lands
# in OUT-DIR (default: the top of the tree).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-$top/build-deb}")
out=$(realpath -m "${2:-$top}")
"$top/scripts/deps.sh" package >&2

if [[ ! -f $build/CMakeCache.txt ]]; then
  # Line tables would only be stripped again: the package ships none.
  export DEB_CXXFLAGS_MAINT_STRIP=-g DEB_BUILD_MAINT_OPTIONS=hardening=+all
  CXXFLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)" \
    LDFLAGS=$(dpkg-buildflags --get LDFLAGS) \
    cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=None -DMK_TESTS=OFF >/dev/null
fi
# A sanitizer's runtime would become a dependency and slow every send.
if grep -qE '^MK_(SANITIZE|FUZZ):BOOL=ON' "$build/CMakeCache.txt"; then
  echo "package.sh: $build is a sanitizer build; package a plain one" >&2
  exit 2
fi
# Standard output names only the package, for whoever runs this.
cmake --build "$build" -j"$(nproc)" --target morse-keyer packaging_docs >&2

staging=$(mktemp -d)
# CPack's install writes BUILD-DIR's install_manifest.txt, with the
# package's paths; a `cmake --install` of this build is uninstalled by that
# file, so it is put back as it was.
manifest=$build/install_manifest.txt
if [[ -f $manifest ]]; then cp -p "$manifest" "$staging/install_manifest.txt"; fi
restore_manifest() {
  if [[ -f $staging/install_manifest.txt ]]; then
    cp -p "$staging/install_manifest.txt" "$manifest"
  else
    rm -f "$manifest"
  fi
  rm -rf "$staging"
}
trap restore_manifest EXIT
if ! cpack -G DEB --config "$build/CPackConfig.cmake" -B "$staging" >"$staging/cpack.log"; then
  cat "$staging/cpack.log" >&2
  exit 1
fi
mkdir -p "$out"
for deb in "$staging"/*.deb; do
  mv "$deb" "$out/"
  echo "$out/$(basename "$deb")"
done
