#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs COMMAND as root in a minimal Debian 12, as a new user's machine has
# it, on a fresh clone of this tree: does a command of the README work
# there with what the tree itself installs?
#   scripts/pristine.sh COMMAND     e.g. scripts/pristine.sh ./test
# COMMAND is run by bash in the clone (/root/morse-keyer), as root. The
# clone is of the tree's HEAD: what is not committed is not in it.
#
# The root is made once with debootstrap --variant=minbase and kept as a
# tarball in MK_PRISTINE_CACHE (default ~/.cache/morse-keyer-pristine);
# each run unpacks it afresh and removes it again afterwards (with
# MK_PRISTINE_KEEP=1 it is left, unmounted, and its folder named). The
# packages come from the archives this machine's own apt is set up with.
# Needs root (debootstrap, chroot and mount), git and debootstrap.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
if [[ $# -eq 0 ]]; then
  echo "usage: scripts/pristine.sh COMMAND" >&2
  exit 2
fi
if [[ $(id -u) -ne 0 ]]; then
  echo "scripts/pristine.sh: needs root (debootstrap, chroot, mount)" >&2
  exit 2
fi
for tool in debootstrap git chroot mount; do
  command -v "$tool" >/dev/null || {
    echo "scripts/pristine.sh: $tool is missing (scripts/deps.sh ci installs it)" >&2
    exit 2
  }
done

suite=bookworm
cache=${MK_PRISTINE_CACHE:-${XDG_CACHE_HOME:-${HOME:-/root}/.cache}/morse-keyer-pristine}
tarball=$cache/$suite-minbase.tar.gz
mkdir -p "$cache"

# The archives of this machine's apt, whichever format its sources are
# written in: Debian's own suite and its updates and security suites.
mapfile -t archives < <(apt-get indextargets --format '$(SITE) $(RELEASE)' \
  'Identifier: Packages' 'Component: main' | sort -u | grep -E " $suite(-updates|-security)?\$")
mirror=$(printf '%s\n' "${archives[@]}" | sed -n "s/ $suite\$//p" | head -n1)
if [[ -z $mirror ]]; then
  echo "scripts/pristine.sh: this machine's apt has no archive of $suite main" >&2
  exit 2
fi

root=
mounted=()
# Whatever happens: every process still running in the root is ended (by
# its PID: daemons an install left behind), then every mount undone, and
# only then the root removed, never across a mount.
cleanup() {
  local status=$? pid target
  [[ -n $root ]] || exit $status
  for pid in $(ls /proc | grep -E '^[0-9]+$'); do
    if [[ $(readlink "/proc/$pid/root" 2>/dev/null) == "$root" ]]; then
      kill -KILL "$pid" 2>/dev/null || true
    fi
  done
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do
    target=${mounted[i]}
    umount "$target" 2>/dev/null || umount -l "$target" || true
  done
  if grep -qF " $root/" /proc/self/mounts; then
    echo "scripts/pristine.sh: still mounted under $root; left in place" >&2
  elif [[ ${MK_PRISTINE_KEEP:-0} == 1 ]]; then
    echo "scripts/pristine.sh: the root is kept in $root" >&2
  else
    rm -rf --one-file-system "$root"
  fi
  exit $status
}
trap cleanup EXIT
trap 'exit 130' INT TERM HUP

if [[ ! -f $tarball ]]; then
  echo "== making a minimal Debian $suite root (once; kept in $tarball) =="
  root=$(mktemp -d "$cache/root.XXXXXX")
  debootstrap --variant=minbase "$suite" "$root" "$mirror" >"$root.log" 2>&1 || {
    tail -n 20 "$root.log" >&2
    exit 1
  }
  rm -f "$root.log"
  chmod 755 "$root"
  tar -C "$root" --numeric-owner -czpf "$tarball.part" .
  mv "$tarball.part" "$tarball"
  rm -rf --one-file-system "$root"
fi

root=$(mktemp -d "$cache/root.XXXXXX")
tar -C "$root" --numeric-owner -xzpf "$tarball"
chmod 755 "$root"
# The suites a Debian 12 installation has, from this machine's archives.
for archive in "${archives[@]}"; do
  echo "deb ${archive% *} ${archive##* } main"
done >"$root/etc/apt/sources.list"
# Services an install would start stay stopped, as in any chroot: there is
# no init to own them, and they would hold the root.
printf '#!/bin/sh\nexit 101\n' >"$root/usr/sbin/policy-rc.d"
chmod 755 "$root/usr/sbin/policy-rc.d"

mount_in() {
  local target=$root/$1
  shift
  mkdir -p "$target"
  mount "$@" "$target"
  mounted+=("$target")
}
mount_in proc -t proc proc
mount_in sys -t sysfs sysfs
# Pseudo-terminals of the root's own, not the machine's.
mount_in dev/pts -t devpts -o newinstance,ptmxmode=0666,mode=620,gid=5 devpts
ln -sf pts/ptmx "$root/dev/ptmx"
mount_in dev/shm -t tmpfs -o mode=1777,nosuid,nodev tmpfs

git clone -q --no-hardlinks "$top" "$root/root/morse-keyer"
echo "== in a minimal Debian $suite root, as root: $* =="
# In the background, so that a signal to this script is handled at once
# (the clean-up ends the command); the command keeps this standard input.
chroot "$root" /usr/bin/env -i HOME=/root TERM="${TERM:-dumb}" MK_PRISTINE=1 \
  PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
  /bin/bash -c 'cd /root/morse-keyer && eval "$*"' pristine "$@" <&0 &
wait $!
