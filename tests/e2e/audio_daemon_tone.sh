#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# morse-keyer --daemon with the tone, on a private sound server whose sink
# is recorded, COM1 on a watched pseudo-terminal:
# - a text is heard as multimon-ng reads it, and keyed on DTR;
# - the volume request sets the tone's level (50 % of it, 10 %);
# - tone 0 and the sound system "none" key the lines alone, in silence.
set -euo pipefail
build=${MK_BUILD_DIR:?}
source "${MK_SOURCE_DIR:?}/tests/e2e/session.bash"
begin_test
start_sound_server "$work/sound" || exit 1
start_pty || exit 1
start_watched_daemon
port=$daemon_port log=$lines_log
send() { "$build/tests/net_client" --to "127.0.0.1:$port" "$@" >/dev/null; }
# The loudest sample of each tenth of a second that holds a tone.
peaks() {
  python3 - "$1" <<'PY'
import array, sys
a = array.array('f')
a.frombytes(open(sys.argv[1], 'rb').read())
n = 4800
for i in range(0, len(a) - n, n):
    p = max(abs(x) for x in a[i:i + n])
    if p > 0.005:
        print('%.3f' % p)
PY
}
key_downs() { awk '$2 == 1' "$log" | wc -l; }

echo "== a text heard and keyed"
record_sink "$work/text.raw"
send '\e225' 'PARIS TEST'
sleep 5
end_recording
heard=$(decode_recording "$work/text.raw" | tr -s ' ' | sed 's/^ //; s/ $//')
echo "heard: $heard"
[[ $heard == "PARIS TEST" ]] || fail "the tone carried «$heard», not PARIS TEST"
(($(key_downs) == 20)) || fail "DTR keyed $(key_downs) elements, not 20"

echo "== volume"
full=$(peaks "$work/text.raw" | sort -n | tail -n1)
for percent in 50 10; do
  record_sink "$work/v$percent.raw"
  # The recording ends once the daemon says the text was keyed (its caret
  # reply comes at the last key-up, heard with the tone): a busy machine
  # that makes the tones late then spills none into the next recording.
  send "\\eg$percent"
  send --replies 1 --wait 10 'TT^'
  sleep 0.3
  end_recording
  loudest=$(peaks "$work/v$percent.raw" | sort -n | tail -n1)
  echo "$percent %: $loudest of $full"
  awk -v l="${loudest:-0}" -v f="${full:-1}" -v p="$percent" \
    'BEGIN { r = l / f * 100; exit !(r > p * 0.95 && r < p * 1.05) }' ||
    fail "at $percent % the tone peaks at ${loudest:-nothing}, of $full"
done
send '\eg100'

echo "== the lines alone: tone 0, sound system none"
for off in '\e30' '\efn'; do
  send '\e0'
  before=$(key_downs)
  record_sink "$work/off.raw"
  send "$off" 'TT'
  sleep 2
  end_recording
  [[ -z $(peaks "$work/off.raw") ]] || fail "$off: a tone was heard"
  (($(key_downs) == before + 2)) || fail "$off: DTR keyed $(($(key_downs) - before)), not 2"
done
send '\e5'
exit "$status"
