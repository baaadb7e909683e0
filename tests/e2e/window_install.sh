#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the built program into a scratch prefix the way the README says
# (cmake --install), checks the program, its desktop entry, its icon, its
# manual page and its metainfo arrive and the first three fit together,
# then removes them by the install manifest. The manifest is a component
# one, so a real install's install_manifest.txt in the build directory is
# left alone.
set -euo pipefail
build=${MK_BUILD_DIR:?}
source "${MK_SOURCE_DIR:?}/tests/e2e/session.bash"
needs desktop-file-validate xmllint lexgrog man appstreamcli
needs_svg_reader
begin_test
at_exit 'rm -f "$build/install_manifest_Unspecified.txt"'
prefix="$work/prefix"

cmake --install "$build" --component Unspecified --prefix "$prefix" >"$work/install.log"
manifest="$build/install_manifest_Unspecified.txt"

program="$prefix/bin/morse-keyer"
entry="$prefix/share/applications/morse-keyer.desktop"
icon="$prefix/share/icons/hicolor/scalable/apps/morse-keyer.svg"
[[ -x $program ]] || fail "no program at $program"
[[ -f $entry ]] || fail "no desktop entry at $entry"
[[ -f $icon ]] || fail "no icon at $icon"
page="$prefix/share/man/man1/morse-keyer.1.gz"
metainfo="$prefix/share/metainfo/io.github.morsekeyer.morsekeyer.metainfo.xml"
[[ -f $metainfo ]] || fail "no AppStream metainfo at $metainfo"
# What a software centre reads, with the desktop entry it names: any remark,
# pedantic ones included, fails.
appstreamcli validate-tree --pedantic --no-net "$prefix" >"$work/appstream.log" 2>&1 ||
  fail "appstreamcli: $(cat "$work/appstream.log")"
grep -E '^ *[EWIP]: ' "$work/appstream.log" && fail "appstreamcli reports the lines above"
# The page as man reads it: its name line for the index (lexgrog), and no
# complaint from the formatter.
if [[ -f $page ]]; then
  lexgrog "$page" >/dev/null || fail "lexgrog finds no name line in $page"
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null)
  [[ -z $warnings ]] || fail "man warns about $page: $warnings"
else
  fail "no manual page at $page"
fi

if [[ -f $entry ]]; then
  desktop-file-validate "$entry" || fail "desktop entry does not validate"
  exec_name=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$entry")
  icon_name=$(sed -n 's/^Icon=//p' "$entry")
  [[ -x "$prefix/bin/$exec_name" ]] || fail "Exec=$exec_name is not the installed program"
  [[ $icon_name == "$(basename "$icon" .svg)" ]] || fail "Icon=$icon_name is not the installed icon"
fi
if [[ -f $icon ]]; then
  xmllint --noout "$icon" || fail "icon is not well-formed SVG"
  # Rendered, it is not one flat colour.
  colours=$(convert "$icon" -format '%k' info:)
  [[ $colours -gt 2 ]] || fail "icon renders as $colours colours"
fi

# Uninstall as the README says: remove what the manifest lists.
[[ -s $manifest ]] || fail "no install manifest"
xargs rm -f <"$manifest"
left=$(find "$prefix" -type f)
[[ -z $left ]] || fail "left after removing the manifest's files: $left"

[[ $status -eq 0 ]] && echo "ok: installed and removed $(grep -c "" "$manifest") files"
exit $status
