#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A station wired with the key on one line and push-to-talk on the other, on
# the real program with COM1 on a watched pseudo-terminal (no sound server:
# only the lines count):
# - each line role ("both", "dtr", "rts", with and without PTT) keys what
#   it names, in the order and lengths the device saw;
# - "Пуск" with PTT on RTS, lead 80 ms and tail 300 ms: RTS rises its lead
#   before each pass's first DTR key-down and falls its tail after the
#   pass's last one, the pause between passes (1000 ms) drops it, DTR
#   alone keys, and no key-down finds RTS down;
# - "Стоп", "Закрыть СОМ", SIGTERM and the X server killed during a lead
#   each leave both lines down.
set -euo pipefail
build=${MK_BUILD_DIR:?}
source "${MK_SOURCE_DIR:?}/tests/tools/keying_session.bash"
begin_test
# No operator's settings file on this machine changes what is asked here.

press_close_com() { click_client 612 340; }

# The changes in WORKDIR's line log as "DTR RTS" pairs, with the length in
# ms each state stood before the next change.
changes() { awk '{ printf "%s%s ", $2, $3 }' "$1/lines.log"; }
lengths() {
  awk 'NR > 1 { printf "%.0f ", ($1 - t) / 1e6 } { t = $1 } END { print "" }' "$1/lines.log"
}
last_lines() { tail -n1 "$1/lines.log" | awk '{ print $2 $3 }'; }

# Within 10 % (and 5 ms) of what was asked: the order is what is checked,
# the lengths only tell a role's own lead or tail from another's.
near() { awk -v got="$1" -v want="$2" 'BEGIN { d = got - want; if (d < 0) d = -d; exit !(d <= 5 || d <= want / 10) }'; }

echo "== line roles, one dot sent"
# A dot of 100 ms, lead 60 ms, tail 150 ms: the changes and their lengths
# after the open's drop, the final state standing to the end.
while IFS='|' read -r what args want_changes want_lengths; do
  read -ra argv <<<"$args"
  start_keying_session "$work/role" silent --dot 100 --ptt-lead 60 --ptt-tail 150 "${argv[@]}" ||
    fail "$what: the window did not start"
  open_com1 || fail "$what: COM1 did not open"
  type_text "Е"
  : >"$work/role/lines.log"
  press_send
  sleep 1.5
  kill -TERM "$keyer"
  wait_for_end || fail "$what: the program did not end"
  stop_keying_session
  got=$(changes "$work/role")
  read -ra got_lengths <<<"$(lengths "$work/role")"
  echo "$what: $got(${got_lengths[*]} ms)"
  [[ $got == "$want_changes" ]] || fail "$what: changes $got, expected $want_changes"
  read -ra want_l <<<"$want_lengths"
  for i in "${!want_l[@]}"; do
    near "${got_lengths[i]:-0}" "${want_l[i]}" ||
      fail "$what: change $((i + 1)) stood ${got_lengths[i]:-none} ms, not ${want_l[i]}"
  done
done <<EOF
both lines key|--key-line both|11 00 |100
DTR keys|--key-line dtr|10 00 |100
RTS keys|--key-line rts|01 00 |100
PTT on RTS keys DTR|--ptt-line rts|01 11 01 00 |60 100 150
DTR keys, PTT on RTS|--key-line dtr --ptt-line rts|01 11 01 00 |60 100 150
RTS keys, PTT on DTR|--key-line rts --ptt-line dtr|10 11 10 00 |60 100 150
EOF

ptt_args=(--key-line dtr --ptt-line rts --ptt-lead 80 --ptt-tail 300)

echo "== Пуск with PTT on RTS"
start_keying_session "$work/run" silent "${ptt_args[@]}" || fail "the window did not start"
open_com1 || fail "COM1 did not open"
type_text "ЕТ"
: >"$work/run/lines.log"
press_start
# Е and Т, then the 1000-ms pause between passes: about 1.8 s a pass.
sleep 6
press_stop
sleep 1.5
echo "lines: $(changes "$work/run")"
# Per pass: RTS up, then DTR key-downs with RTS up throughout, then RTS
# down; the lead is from RTS's rise to the first key-down, the tail from
# the last key-up to RTS's fall.
# A stop clicked in the lead-in of a pass withdraws that pass's key-downs:
# its rise falls again as the stop is taken, and is no pass.
stopped=$(grep -o 'stopped at [0-9]*' "$work/run/keyer.log" | awk '{ print $3 }' | tail -1)
read -r passes keys bad leads tails withdrawn < <(awk -v stopped="${stopped:-0}" '
  { dtr = $2; rts = $3 }
  dtr && !rts { bad++ }
  rts && !was_rts { passes++; rose = $1; first = 1; inpass = 0 }
  dtr && !was_dtr { keys++; inpass++; if (first) { leads = leads sprintf("%.1f,", ($1 - rose) / 1e6); first = 0 } }
  !dtr && was_dtr { up = $1 }
  !rts && was_rts {
    if (!inpass) { passes--; withdrawn = sprintf("%.1f", ($1 - stopped) / 1e6) }
    else tails = tails sprintf("%.1f,", ($1 - up) / 1e6)
  }
  { was_dtr = dtr; was_rts = rts }
  END { print passes + 0, keys + 0, bad + 0, leads "-", tails "-", withdrawn "-" }' "$work/run/lines.log")
echo "passes $passes, key-downs $keys, leads ms ${leads%,-}, tails ms ${tails%,-}"
if [[ $withdrawn != - ]]; then
  echo "a lead-in the stop withdrew fell ${withdrawn%-} ms after the stop was taken"
  awk -v ms="${withdrawn%-}" 'BEGIN { exit !(ms >= 0 && ms < 20) }' ||
    fail "a lead-in without key-downs fell ${withdrawn%-} ms after the stop was taken"
fi
((passes >= 2)) || fail "PTT rose $passes times in three passes and more"
# The stop ends the last pass after the character heard, which may be its first.
((keys == 2 * passes || keys == 2 * passes - 1)) ||
  fail "$keys key-downs in $passes passes of two characters: PTT fell inside a pass"
((bad == 0)) || fail "$bad key-downs with RTS down"
for ms in ${leads//,/ }; do [[ $ms == - ]] || near "$ms" 80 || fail "a lead of $ms ms, not 80"; done
for ms in ${tails//,/ }; do [[ $ms == - ]] || near "$ms" 300 || fail "a tail of $ms ms, not 300"; done
[[ $(last_lines "$work/run") == 00 ]] || fail "\"Стоп\" left a line up: $(last_lines "$work/run")"
kill -TERM "$keyer"
wait_for_end || true
stop_keying_session

# Until the log ends with RTS up and DTR down: inside a 3-s lead.
wait_for_lead() {
  local i
  for i in $(seq 100); do
    [[ $(last_lines "$1") == 01 ]] && return 0
    sleep 0.05
  done
  return 1
}

echo "== endings during a lead"
for ending in "Закрыть СОМ" SIGTERM "X server killed"; do
  start_keying_session "$work/end" silent --key-line dtr --ptt-line rts --ptt-lead 3000 ||
    fail "$ending: the window did not start"
  open_com1 || fail "$ending: COM1 did not open"
  type_text "Е"
  press_send
  wait_for_lead "$work/end" || fail "$ending: no lead-in on RTS: $(changes "$work/end")"
  case $ending in
    "Закрыть СОМ") press_close_com; sleep 4 ;;
    SIGTERM) kill -TERM "$keyer"; wait_for_end || fail "SIGTERM did not end the program" ;;
    *)
      kill "$xvfb_pid"
      wait "$xvfb_pid" 2>/dev/null || true
      xvfb_pid=
      wait_for_end || fail "the program keys on with its X server gone"
      ;;
  esac
  echo "$ending: $(changes "$work/end")"
  [[ $(last_lines "$work/end") == 00 ]] || fail "$ending left a line up"
  grep -q '^[0-9]* 1 0$' "$work/end/lines.log" && fail "$ending: a key-down without PTT"
  [[ -n ${keyer:-} ]] && kill -TERM "$keyer" && wait_for_end
  stop_keying_session
done

echo "== a bad line of the settings file, said in a box before the window"
conf=$XDG_CONFIG_HOME/morse-keyer/morse-keyer.conf
printf '# key on DTR alone\nkey-line = dtr\nbogus = 1\nkey-line = rts\n' >"$conf"
mkdir -p "$work/box"
start_pty
start_x11 "$work/box"
: >"$work/box/lines.log"
MORSE_KEYER_COM1=$pty_device PULSE_SERVER="unix:$work/box/no-sound-server" \
  LD_PRELOAD=$build/tests/liblinewatch.so MK_LINES_DEVICE=$pty_device MK_LINES_LOG=$work/box/lines.log \
  ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0 \
  QT_QPA_PLATFORM=xcb "$build/morse-keyer" >"$work/box/keyer.log" 2>&1 &
keyer=$!
box=
for i in $(seq 100); do
  box=$(xdotool search --all --onlyvisible --pid "$keyer" --name 'Файл настроек' 2>/dev/null | head -1) && [[ -n $box ]] && break
  sleep 0.1
done
[[ -n $box ]] || fail "no box for the bad line"
grep -qF "$conf:3: неизвестный параметр «bogus»" "$work/box/keyer.log" || fail "not said: $(cat "$work/box/keyer.log")"
xdotool windowfocus --sync "$box" key Return
keyer_window=
for i in $(seq 100); do keyer_window=$(main_window_of "$keyer") && break; sleep 0.1; done
[[ -n $keyer_window ]] || fail "no window after the box"
keyer_client_origin
open_com1 || fail "COM1 did not open"
type_text "Е"
: >"$work/box/lines.log"
press_send
sleep 1.5
echo "keyed: $(changes "$work/box")"
[[ $(changes "$work/box") == "10 00 " ]] || fail "the line before the bad one is not in force: $(changes "$work/box")"
kill -TERM "$keyer"
wait_for_end || true
stop_keying_session

[[ $status -eq 0 ]] && echo "ok"
exit $status
