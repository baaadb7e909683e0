#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# ./run as new users of a Debian 12 meet it, on a system where nothing is
# installed yet: only in a throwaway root made by scripts/pristine.sh (it
# adds users and installs sudo):
#   scripts/pristine.sh scripts/check-run.sh
# 1. a user without sudo is told in one line what to install as root, and
#    ./run ends with status 2;
# 2. a user with sudo: ./run --version installs what it needs, builds the
#    program and prints its version;
# 3. neither that nor the package brings a sound server;
# 4. root: a configure that fails (the tests' without their packages) does
#    not stop the next ./run --version.
set -euo pipefail
cd "$(dirname "$0")/.."
if [[ ${MK_PRISTINE:-} != 1 || $(id -u) -ne 0 ]]; then
  echo "scripts/check-run.sh: runs as root in a root of scripts/pristine.sh only" >&2
  exit 2
fi
clone=$PWD
version=$(sed -n 's/^project(morse-keyer VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
failures=0
pass() { echo "PASS: $*"; }
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
# The clone as a user of the system's would have it, before anything is built in it.
user_clone() {
  useradd -m -s /bin/bash "$1"
  cp -a "$clone" "/home/$1/morse-keyer"
  chown -R "$1:$1" "/home/$1/morse-keyer"
}
as_user() { runuser -l "$1" -c "cd ~/morse-keyer && $2"; }
servers=(pulseaudio pipewire pipewire-bin pipewire-pulse wireplumber)
installed_servers() {
  local p
  for p in "${servers[@]}"; do
    if dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'ok installed'; then echo "$p"; fi
  done
}
cp -a "$clone" /root/configure-failed
user_clone plain
user_clone op

echo "== 1. a user without sudo =="
status=0
out=$(as_user plain ./run 2>&1) || status=$?
echo "$out"
if [[ $status -eq 2 && $(wc -l <<<"$out") -eq 1 && $out == *"apt-get install "* ]]; then
  pass "one line naming the packages to install as root, status 2"
else
  fail "status $status, $(wc -l <<<"$out") lines"
fi

echo "== 2. a user with sudo: ./run --version =="
export DEBIAN_FRONTEND=noninteractive
apt-get update -q >/dev/null
apt-get install -y -q --no-install-recommends sudo >/dev/null
echo "op ALL=(ALL) NOPASSWD: ALL" >/etc/sudoers.d/op
chmod 440 /etc/sudoers.d/op
status=0
out=$(as_user op "./run --version" 2>&1) || status=$?
tail -n 5 <<<"$out"
if [[ $status -eq 0 && $(tail -n 1 <<<"$out") == "Morse Keyer $version" ]]; then
  pass "./run --version printed the version"
else
  fail "./run --version: status $status"
fi

echo "== 3. no sound server =="
found=$(installed_servers)
if [[ -z $found ]]; then pass "./run installed no sound server"; else fail "./run installed: $found"; fi
deb=$(scripts/package.sh /home/op/morse-keyer/build /root 2>/dev/null) || fail "packaging"
if [[ -n $deb ]]; then
  chmod 644 "$deb"
  brought=$(apt-get install --simulate -q "$deb" | sed -n 's/^Inst \([^ ]*\) .*/\1/p' | tr '\n' ' ')
  echo "the package brings: $brought"
  if grep -qwE "$(IFS='|'; echo "${servers[*]}")" <<<"$brought"; then
    fail "the package brings a sound server"
  else
    pass "the package brings no sound server"
  fi
fi

echo "== 4. root: ./run after a configure that failed =="
cd /root/configure-failed
if cmake -S . -B build -DMK_TESTS=ON >/dev/null 2>&1; then
  fail "the tests' configure passed without GoogleTest installed"
elif [[ ! -f build/CMakeCache.txt ]]; then
  fail "the failed configure left no build/CMakeCache.txt behind"
else
  status=0
  out=$(./run --version 2>&1) || status=$?
  tail -n 3 <<<"$out"
  if [[ $status -eq 0 && $(tail -n 1 <<<"$out") == "Morse Keyer $version" ]]; then
    pass "./run --version after a failed configure printed the version"
  else
    fail "./run --version after a failed configure: status $status"
  fi
fi

if ((failures)); then
  echo "check-run: $failures FAILED"
  exit 1
fi
echo "check-run: passed"
