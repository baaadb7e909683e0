#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The Debian package as a user gets it: built from this build with
# scripts/package.sh, held to lintian's and appstreamcli's rules, installed
# with apt, run from where it lands, its manual page found, and purged with
# nothing of it left behind. Installing needs root (CI runs as root);
# otherwise the test is skipped.
set -euo pipefail
build=${MK_BUILD_DIR:?}
source=${MK_SOURCE_DIR:?}
source "$source/tests/e2e/session.bash"
needs dpkg-shlibdeps file lintian appstreamcli man soxi desktop-file-validate

as_root=()
if [[ $(id -u) -ne 0 ]]; then
  if ! sudo -n true 2>/dev/null; then
    skip "installing a package needs root or sudo without a password"
  fi
  as_root=(sudo -n)
fi
installed() { dpkg-query -W -f='${Status}' morse-keyer 2>/dev/null | grep -q 'ok installed'; }
# Purging what someone installed on purpose is not this test's business.
if installed; then
  echo "FAIL: morse-keyer is installed on this machine already; purge it first" \
    "(apt-get purge morse-keyer): this test installs and purges its own"
  exit 1
fi

begin_test
ours=0
at_exit 'if ((ours)); then "${as_root[@]}" apt-get purge -y -q morse-keyer >/dev/null 2>&1; fi'
# apt reads a local package as its own unprivileged user.
chmod 755 "$work"
apt_get() { "${as_root[@]}" apt-get -y -q -o DPkg::Lock::Timeout=300 "$@"; }

# A `cmake --install` of the build is uninstalled by its manifest, which
# CPack's own install would overwrite with the package's paths.
manifest_before=$(cat "$build/install_manifest.txt" 2>/dev/null || echo none)
deb=$("$source/scripts/package.sh" "$build" "$work")
[[ $(cat "$build/install_manifest.txt" 2>/dev/null || echo none) == "$manifest_before" ]] ||
  fail "packaging changed $build/install_manifest.txt"
version=$(dpkg-deb -f "$deb" Version)
arch=$(dpkg --print-architecture)
[[ $(basename "$deb") == "morse-keyer_${version}_${arch}.deb" ]] ||
  fail "the package is named $(basename "$deb"), not morse-keyer_${version}_${arch}.deb"
echo "built $(basename "$deb") ($(du -k "$deb" | cut -f1) kB)"

# What it depends on is computed from what the program links; a sound
# server is the desktop's and is never pulled in.
depends=$(dpkg-deb -f "$deb" Depends)
recommends=$(dpkg-deb -f "$deb" Recommends)
echo "Depends: $depends"
echo "Recommends: $recommends"
for lib in libpulse0 libsndfile1 libcanberra0 libqt6widgets6 libqt6core6; do
  [[ ", $depends," == *", $lib "* ]] || fail "Depends lacks $lib"
done
# The font the window's layout is drawn for is not linked, so it is named.
[[ ", $depends," == *", fonts-liberation2,"* ]] || fail "Depends lacks fonts-liberation2"
for pkg in sound-theme-freedesktop qt6-translations-l10n rtkit; do
  [[ ", $recommends," == *", $pkg,"* ]] || fail "Recommends lacks $pkg"
done
if grep -qE '(^|[ ,|])(pulseaudio|pipewire[-a-z0-9]*)([ ,|(]|$)' <<<"$depends, $recommends"; then
  fail "the package pulls in a sound server"
fi

# The network keyer's user unit, where systemd looks for a package's. Read
# whole before grep -q: it leaves at the first match, and the writer still
# writing would end on SIGPIPE, which pipefail takes for the pipe's failure.
listing=$(dpkg-deb -c "$deb")
grep -q ' \./usr/lib/systemd/user/morse-keyer\.service$' <<<"$listing" ||
  fail "the package lacks usr/lib/systemd/user/morse-keyer.service"
unit=$(dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/lib/systemd/user/morse-keyer.service 2>/dev/null) || true
grep -qx 'ExecStart=/usr/bin/morse-keyer --daemon' <<<"$unit" || fail "the user unit does not start --daemon"

# Any tag at all of lintian's errors and warnings fails.
lintian --fail-on error,warning --tag-display-limit 0 "$deb" >"$work/lintian.log" 2>&1 ||
  fail "lintian: $(cat "$work/lintian.log")"
grep -E '^[EW]: ' "$work/lintian.log" && fail "lintian reports the lines above"

# The metadata as installed: the software centre's entry names the desktop
# entry and the program that the package holds.
dpkg-deb -x "$deb" "$work/root"
metainfo=("$work"/root/usr/share/metainfo/*.metainfo.xml)
entry="$work/root/usr/share/applications/morse-keyer.desktop"
[[ -f ${metainfo[0]} ]] || fail "no metainfo under /usr/share/metainfo"
if [[ -f ${metainfo[0]} ]]; then
  # The tree, not the file alone: the metainfo's place and the desktop
  # entry it names are checked too.
  appstreamcli validate-tree --pedantic --no-net "$work/root" >"$work/appstream.log" 2>&1 ||
    fail "appstreamcli: $(cat "$work/appstream.log")"
  grep -E '^ *[EWIP]: ' "$work/appstream.log" && fail "appstreamcli reports the lines above"
  launchable=$(sed -n 's:.*<launchable type="desktop-id">\(.*\)</launchable>.*:\1:p' "${metainfo[0]}")
  binary=$(sed -n 's:.*<binary>\(.*\)</binary>.*:\1:p' "${metainfo[0]}")
  [[ -f $work/root/usr/share/applications/$launchable ]] ||
    fail "the metainfo launches $launchable, which the package does not hold"
  [[ -x $work/root/usr/bin/$binary ]] ||
    fail "the metainfo provides the binary $binary, which the package does not hold"
fi
desktop-file-validate "$entry" || fail "the desktop entry does not validate"

apt_get install --no-install-recommends "$deb" >"$work/install.log" 2>&1 ||
  { cat "$work/install.log"; fail "apt-get install failed"; exit 1; }
ours=1
dpkg -L morse-keyer >"$work/files"

program=/usr/bin/morse-keyer
[[ $(command -v morse-keyer) == "$program" ]] ||
  fail "morse-keyer on the PATH is $(command -v morse-keyer), not $program"
# As from a terminal with no desktop session: no X server, no runtime folder.
headless=(env -u DISPLAY -u WAYLAND_DISPLAY -u XDG_RUNTIME_DIR -u QT_QPA_PLATFORM)
said=$("${headless[@]}" "$program" --version) || fail "--version failed"
[[ $said == *"$version"* ]] || fail "--version says '$said', the package is $version"

# The installed program writes the same sound as the one it was packaged
# from.
printf 'PARIS CQ\r\n' >"$work/telegram.txt"
"${headless[@]}" "$program" --export "$work/installed.wav" "$work/telegram.txt" ||
  fail "--export from $program failed"
"${headless[@]}" "$build/morse-keyer" --export "$work/built.wav" "$work/telegram.txt"
if [[ -f $work/installed.wav ]]; then
  cmp -s "$work/installed.wav" "$work/built.wav" ||
    fail "the installed program's export differs from the build's"
  echo "exported $(soxi -d "$work/installed.wav") of sound, $(soxi -r "$work/installed.wav") Hz"
fi

page=$(man -w morse-keyer) || fail "man -w finds no page for morse-keyer"
[[ $page == /usr/share/man/man1/morse-keyer.1.gz ]] || fail "man -w finds $page"

apt_get purge morse-keyer >"$work/purge.log" 2>&1 || { cat "$work/purge.log"; fail "apt-get purge failed"; }
installed && fail "still installed after the purge"
ours=0
# Left over: a file of the package, or a folder of its own, that is still
# there and now belongs to no package.
existing=()
while IFS= read -r path; do
  if [[ -e $path ]]; then existing+=("$path"); fi
done <"$work/files"
left=()
if ((${#existing[@]})); then
  # One query for all of them (each reads the whole database): what no
  # package owns is named on standard error.
  while IFS= read -r path; do
    if [[ -d $path ]] && [[ -n $(ls -A "$path") ]]; then continue; fi
    left+=("$path")
  done < <(dpkg-query -S "${existing[@]}" 2>&1 >/dev/null |
    sed -n 's/^dpkg-query: no path found matching pattern //p')
fi
((${#left[@]} == 0)) || fail "left after the purge: ${left[*]}"

[[ $status -eq 0 ]] && echo "ok: installed, ran and purged $(grep -c "" "$work/files") paths"
exit $status
