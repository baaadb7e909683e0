#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Fails, naming the files, when a tracked source, script or build file does
# not open with the licence's SPDX line; with --fix it adds the line, in
# the file's own comment syntax, after a shebang or an XML declaration
# where there is one.
#   scripts/check-license.sh          check
#   scripts/check-license.sh --fix    add the line where it is missing
# Data the program reads or installs (the metainfo, which is CC0, the
# desktop entry, the icon, the changelog, the copyright file, fuzz seeds)
# and the documents are not sources.
set -euo pipefail
cd "$(dirname "$0")/.."
spdx="SPDX-License-Identifier: GPL-3.0-or-later"
fix=0
case "${1:-}" in
  --fix) fix=1 ;;
  "") ;;
  *)
    echo "usage: scripts/check-license.sh [--fix]" >&2
    exit 2
    ;;
esac

# The line as a comment of FILE's language; nothing for a file that is none.
comment_for() {
  local f=$1 first
  case "$f" in
    *.cpp | *.h) echo "// $spdx" ;;
    *.sh | *.bash | *.cmake | */CMakeLists.txt | CMakeLists.txt | *.py | *.supp | .clang-format)
      echo "# $spdx"
      ;;
    *.ui) echo "<!-- $spdx -->" ;;
    *.conf)
      IFS= read -r first <"$f" || true
      if [[ $first == '<?xml'* ]]; then echo "<!-- $spdx -->"; else echo "# $spdx"; fi
      ;;
    *.1) echo ".\\\" $spdx" ;;
    *)
      IFS= read -r first <"$f" || true
      if [[ $first == '#!'* ]]; then echo "# $spdx"; fi
      ;;
  esac
}

# How many lines stand before the licence's: a shebang or an XML declaration.
lines_before() {
  local first
  IFS= read -r first <"$1" || true
  if [[ $first == '#!'* || $first == '<?xml'* ]]; then echo 1; else echo 0; fi
}

missing=()
checked=0
while IFS= read -r f; do
  [[ -f $f && ! -L $f ]] || continue
  line=$(comment_for "$f")
  [[ -n $line ]] || continue
  checked=$((checked + 1))
  before=$(lines_before "$f")
  if [[ $(sed -n "$((before + 1))p" "$f") == "$line" ]]; then continue; fi
  if ((fix)); then
    # A new file in its place, with the old one's mode (a script stays
    # executable): a script being run, this one among them, reads on from
    # the file it opened.
    edited=$(mktemp "$f.XXXXXX")
    {
      head -n "$before" "$f"
      printf '%s\n' "$line"
      tail -n "+$((before + 1))" "$f"
    } >"$edited"
    chmod --reference="$f" "$edited"
    mv "$edited" "$f"
    echo "added: $f"
  else
    missing+=("$f")
  fi
done < <(git ls-files)
if [[ ${#missing[@]} -gt 0 ]]; then
  echo "Without the line \"$spdx\" first (add it with scripts/check-license.sh --fix):"
  printf '  %s\n' "${missing[@]}"
  exit 1
fi
echo "licence: $checked files open with its SPDX line"
