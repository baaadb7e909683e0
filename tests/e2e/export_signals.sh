#!/usr/bin/env bash
# An export ended by a signal (Ctrl+C, SIGTERM, a closed terminal's SIGHUP,
# even SIGKILL) leaves nothing behind: no file of its own beside the target,
# and an older file of the target's name byte for byte as it was.
set -euo pipefail
build=${MK_BUILD_DIR:?}
work=$(mktemp -d)
pid=
cleanup() {
  if [[ -n $pid ]]; then kill -KILL "$pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
status=0
fail() {
  echo "FAIL: $*"
  status=1
}

# Some fifty minutes of П at 12 words a minute: seconds of encoding, long
# enough to be ended halfway.
head -c 3000 /dev/zero | tr '\0' '\317' >"$work/long.txt"
out=$work/out
mkdir "$out"
printf 'an older file\n' >"$out/tele.ogg"
cp "$out/tele.ogg" "$work/older"

for signal in INT TERM HUP KILL; do
  # A job started in the background of a script ignores Ctrl+C's signal
  # unless told otherwise.
  env --default-signal=INT -u DISPLAY -u XDG_RUNTIME_DIR "$build/morse-keyer" --wpm 12 \
    --export "$out/tele.ogg" "$work/long.txt" 2>"$work/err" &
  pid=$!
  # The file being written is opened once the telegram has been measured.
  opened=
  for i in $(seq 300); do
    if ls -l "/proc/$pid/fd" 2>/dev/null | grep -qF -- "$out/"; then
      opened=1
      break
    fi
    sleep 0.05
  done
  [[ -n $opened ]] || fail "$signal: the export never opened its file"
  kill -"$signal" "$pid"
  code=0
  wait "$pid" || code=$?
  pid=
  [[ $code -ne 0 ]] || fail "$signal: the export ran to its end before the signal"
  left=$(ls -A "$out" | tr '\n' ' ')
  echo "SIG$signal: status $code, the folder holds: $left"
  [[ $left == "tele.ogg " ]] || fail "$signal: left $left"
  cmp -s "$out/tele.ogg" "$work/older" || fail "$signal: the older file changed"
done

[[ $status -eq 0 ]] && echo "ok"
exit $status
