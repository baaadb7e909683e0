# Shared by the end-to-end tests: each test names the tools it needs, and a
# missing one ends the test at once with the Debian package that brings it,
# rather than with the tool's absence showing up as some later, cryptic
# failure. Every package named here is in scripts/deps.sh's test list.
#   needs COMMAND PACKAGE          - COMMAND must be on the PATH
#   needs_svg_reader               - ImageMagick must be able to read SVG
#   fail MESSAGE                   - says what failed and marks the test's
#                                    $status failed; the test goes on looking

needs() {
  command -v "$1" >/dev/null 2>&1 && return 0
  echo "FAIL: this test needs '$1', which is missing: install the Debian package $2" \
    "(scripts/deps.sh test installs it)"
  exit 1
}

# ImageMagick reads SVG through the rsvg-convert delegate; without it the
# read fails with "unable to open image" and a temporary file's name.
needs_svg_reader() {
  needs convert imagemagick
  local probe
  probe=$(mktemp --suffix=.svg)
  printf '%s\n' '<svg xmlns="http://www.w3.org/2000/svg" width="2" height="2">' \
    '<rect width="2" height="2" fill="#f00"/></svg>' >"$probe"
  if ! convert "$probe" -format '%w' info: >/dev/null 2>&1; then
    rm -f "$probe"
    echo "FAIL: ImageMagick cannot read SVG: install the Debian package librsvg2-bin" \
      "(its rsvg-convert is ImageMagick's SVG reader; scripts/deps.sh test installs it)"
    exit 1
  fi
  rm -f "$probe"
}

fail() {
  echo "FAIL: $*"
  status=1
}
