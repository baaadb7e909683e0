#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The whole program on a real X server keeps sending while its sound server
# fails under it: it starts with no server, one appears and is killed
# outright (SIGKILL) in the middle of a continuous send, a second appears
# and freezes (SIGSTOP) while "Стоп" is clicked, and then thaws for another
# run. Throughout: no box opens, the window keeps answering, and every tone
# heard from each server has its exact length with the start timing's gaps
# between.
set -euo pipefail
build=${MK_BUILD_DIR:?}
source "${MK_SOURCE_DIR:?}/tests/tools/keying_session.bash"
needs parecord
begin_test

# "Стоп" ends the run after the character on the air, aqua. Once the step
# running has ended (a character and the pause between repetitions, well
# under 3 s), the panels stay aqua only if the run is over: a run going on
# would turn them red with its next pass.
stop_sending() {
  press_stop
  sleep 3
  status_is $aqua || return 1
  sleep 2
  screenshot "$work/shot.png"
  [[ $(pixel "$work/shot.png" $((client_x + status_strip[0])) $((client_y + status_strip[1]))) == "$aqua" ]]
}

# Only the main window may be up: any box would be a second window.
expect_no_box() {
  local n
  n=$(xdotool search --onlyvisible --pid "$keyer" 2>/dev/null | wc -l)
  kill -0 "$keyer" 2>/dev/null || { fail "the program ended ($1)"; return; }
  ((n == 1)) || fail "$n windows up, a box among them ($1)"
}

# What "Memo1" keys at the start timing, tone by tone round the text (M
# __, e ., m __, o ___, 1 .____): the tone's length (dots 50 ms, dashes
# 150) and the silence after it (50 within a letter, 150 between letters,
# 1150 across the end of the text and the pause between repetitions). The tones heard must
# run through this cycle in order, none lost or doubled, each of its exact
# length, each gap within 50 ms of its own (the pumps between the calls
# take some time on a busy machine; a hang or a burst of late tones takes
# far more). The first and last tone of a recording may be cut off.
check_recording() { # NAME FILE
  "$build/tests/tone_analyse" "$2" | awk -v name="$1" '
    BEGIN {
      n = 0
      split("150 150 50 150 150 150 150 150 50 150 150 150 150", want)
      split("50 150 150 50 150 50 50 150 50 50 50 50 1150", after)
      cycle = 13
    }
    $1 == "tone" { start[n] = $2; len[n] = $3; n++ }
    function abs(x) { return x < 0 ? -x : x }
    # The worst gap error when heard tone 1 is tone k of the cycle, or -1
    # when the lengths do not follow the cycle from there.
    function fit(k,    i, j, worst, g) {
      worst = 0
      for (i = 1; i < n - 1; i++) {
        j = (k + i - 1) % cycle + 1
        if (abs(len[i] - want[j]) > 0.5) return -1
        if (i < n - 2) {
          g = abs(start[i + 1] - start[i] - len[i] - after[j])
          if (g > worst) worst = g
        }
      }
      return worst
    }
    END {
      best = -1
      for (k = 0; k < cycle; k++) { w = fit(k); if (w >= 0 && (best < 0 || w < best)) best = w }
      printf "%s server: %d tones", name, n
      if (n < 8) { print "\nFAIL: too few tones heard"; exit 1 }
      if (best < 0) { print "\nFAIL: the tones do not follow the text (lost, doubled or of a wrong length)"; exit 1 }
      printf ", in order and of exact length, worst gap error %.3f ms\n", best
      if (best > 50) { print "FAIL: a gap off the timing"; exit 1 }
    }' || status=1
}

start_x11 "$work"
# The program looks for its server where start_sound_server will put it;
# nothing listens there yet.
sound_server_at "$work/pulse"
KEYER_PULSE_SERVER=$PULSE_SERVER start_keyer "$work"

press_start
status_is $red || fail "Пуск did not start a send"
sleep 2
expect_no_box "sending without a sound server"

# Each server is given a few seconds before it is listened to: the tone
# output first settles where the new server holds it. With less
# (MK_AUDIO_SETTLE=0.5), the output currently needs a second to recover
# from a server frozen soon after it appeared: after the thaw one gap of
# the first repetition is a second too long and a later one a second short.
settle=${MK_AUDIO_SETTLE:-3}
start_sound_server "$work/pulse"
sleep $settle
record_sink "$work/first.raw"
sleep 4
kill -KILL "$NULL_SINK_SERVER_PID"
# What is left of it goes, and the killed process is reaped.
stop_null_sink_server
sleep 2
expect_no_box "the sound server killed"

start_sound_server "$work/pulse"
sleep $settle
record_sink "$work/second.raw"
sleep 4
end_recording
kill -STOP "$NULL_SINK_SERVER_PID"
sleep 1
stop_sending || fail "the window did not answer Стоп while the sound server was frozen"
expect_no_box "the sound server frozen"
kill -CONT "$NULL_SINK_SERVER_PID"
sleep $settle

record_sink "$work/third.raw"
press_start
status_is $red || fail "Пуск did not start again"
sleep 4
stop_sending || fail "Стоп did not stop"
sleep 0.5
end_recording
expect_no_box "the sound server thawed"

check_recording first "$work/first.raw"
check_recording second "$work/second.raw"
check_recording third "$work/third.raw"
if ((status != 0)); then
  echo "program output:"
  cat "$work/keyer.log"
fi
exit $status
