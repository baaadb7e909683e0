# SPDX-License-Identifier: GPL-3.0-or-later
# The real program keying as an operator runs it, with everything it keys
# recorded: the window on a private X server, the sound into a private
# sound server's null sink that is recorded on the monotonic clock, and COM1 on
# a pseudo-terminal whose modem lines the preloaded liblinewatch.so answers
# and logs. Shared by the end-to-end test and the benchmark; source it after
# setting MK_BUILD_DIR and MK_SOURCE_DIR, then:
#   start_keying_session WORKDIR [later|silent [ARG...]]
#                                 - servers, recorder and program; the line
#                                   log is WORKDIR/lines.log, the recording
#                                   WORKDIR/sound.raw (after the end), the
#                                   program's own log WORKDIR/keyer.log; with
#                                   "later" the recorder waits for
#                                   start_recording, so that the sound
#                                   server can be seen without it; "silent"
#                                   starts no sound server at all, for tests
#                                   that look at the lines alone; ARGs go to
#                                   the program
#   start_recording               - the recorder, once it is attached
#   open_com1                     - " Открыть СОМ1"; false if a box says no
#   type_text TEXT                - replaces the text to send
#   press_send, press_start, press_stop, press_open_com1, click_about
#                                 - "Передать", "Пуск", "Стоп", " Открыть
#                                   СОМ1", the menu "?"
#   status_is COLOUR              - until the status strip shows COLOUR
#                                   ($red while a send runs, $aqua once it
#                                   has ended); false after about 20 s
#   wait_for_send_end SECONDS     - until the end-of-send box shows
#   close_box                     - OK on the box that shows
#   exit_program                  - "Файл" -> "Выход" ("Да" to the question
#                                   about a typed text); waits for the end
#   now_ns                        - the monotonic clock in nanoseconds, read
#                                   without starting a process
#   click_timed X Y FILE          - a click at client X Y, the moment just
#                                   before it (now_ns) appended to FILE
#   stop_keying_session           - ends what it started, by PID; the
#                                   recording is written here
#   cpu_ticks PID                 - the process's CPU time so far, in ticks
#   plan_codes PLAN               - a plan's codes: "." and "-" per element,
#                                   a blank between characters
#   line_codes DOT DASH GAP WORKDIR [SKIP]
#                                 - the codes on DTR in WORKDIR/lines.log
#                                   after its first SKIP changes: each
#                                   key-down by the nearer of DOT and DASH
#                                   ms, a character ending at a pause of GAP
#                                   ms or more; pauses the program owns to
#                                   having stretched (WORKDIR/keyer.log)
#                                   are read as asked
# Everything started here is stopped by its PID.

source "${MK_SOURCE_DIR:?}/tests/e2e/session.bash"

session_work=

# The shell's own wall-clock reading less the offset between the two
# clocks, taken once: a process per reading would come tens of
# milliseconds before the click it times.
clock_offset_ns=$(python3 -c 'import time; print(time.clock_gettime_ns(time.CLOCK_REALTIME) - time.monotonic_ns())')
now_ns() { echo $((${EPOCHREALTIME/./} * 1000 - clock_offset_ns)); }
click_timed() { # X Y FILE
  xdotool mousemove $((client_x + $1)) $((client_y + $2))
  now_ns >>"$3"
  xdotool click 1
}

stop_keying_session() {
  stop_x11
  stop_timed_recording
  stop_null_sink_server
  stop_pty
}

start_recording() { record_timed "$session_work/sound.raw"; }

start_keying_session() {
  session_work=$1
  local build=${MK_BUILD_DIR:?} mode=${2:-now} sound_server=
  mkdir -p "$session_work"
  if [[ $mode != silent ]]; then
    start_sound_server "$session_work/pulse" || return 1
    sound_server=$PULSE_SERVER
  fi
  if [[ $mode == now ]]; then start_recording || return 1; fi
  needs setxkbmap
  start_pty || return 1
  start_x11 "$session_work" || return 1
  : >"$session_work/lines.log"
  # The sanitizers' runtime wants to come first; the preloaded library
  # carries none, so their order does not matter. The program says in its
  # log (keyer.log) which pauses it had to stretch, and why.
  QT_LOGGING_RULES=keyer.timing=true \
    KEYER_COM1=$pty_device KEYER_PULSE_SERVER=$sound_server KEYER_PRELOAD=$build/tests/liblinewatch.so \
    MK_LINES_DEVICE=$pty_device MK_LINES_LOG=$session_work/lines.log \
    ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0 \
    start_keyer "$session_work" "${@:3}"
}

# " Открыть СОМ1" lies in the COM1 panel at (560, 256) at (8, 40), 89 x 25.
press_open_com1() { click_client 612 308; }

open_com1() {
  press_open_com1
  # A failed open shows a box; a good one nothing new.
  ! wait_for_windows 2 2
}

type_text() {
  # Memo1 at (8, 24), 689 x 57.
  click_client 352 52
  xdotool key ctrl+a Delete
  # With the Cyrillic letters on the keyboard itself the typing tool need
  # not remap keys while typing, which the window can miss.
  setxkbmap -layout ru
  xdotool type --delay 30 "$1"
}

# "Передать" at (384, 360), 75 x 25.
press_send() { click_client 421 372; }
# "Пуск" and "Стоп" in their group, and the menu "?" with its boxes.
press_start() { click_client 407 280; }
press_stop() { click_client 407 296; }
click_about() { click_menu 128; }

# The status strip, Panel10, at its left.
status_strip=(350 8)
red=FF0000
aqua=00FFFF
status_is() { wait_for_colour "$work/shot.png" "${status_strip[@]}" "$1"; }

# Looks twice a second: each look is work for the X server while it paints
# the keying.
wait_for_send_end() { wait_for_windows 2 "$1" 5; }

close_box() {
  local w
  for w in $(xdotool search --onlyvisible --pid "$keyer"); do
    [[ $w == "$keyer_window" ]] && continue
    xdotool windowfocus --sync "$w" key Return
  done
  wait_for_windows 1 20
}

exit_program() {
  # "Файл" on the menu bar; "Выход" is its last item.
  choose_menu_item 25 5 5 || return 1
  # A typed text is asked about first; "Да", the default, gives it up.
  local i box
  for i in $(seq 100); do
    kill -0 "$keyer" 2>/dev/null || break
    box=$(xdotool search --all --onlyvisible --pid "$keyer" --name 'Мой блокнот' 2>/dev/null | head -1)
    if [[ -n $box ]]; then
      xdotool windowfocus --sync "$box" key Return
      break
    fi
    sleep 0.2
  done
  wait_for_end && [[ $ended_with -eq 0 ]]
}

cpu_ticks() {
  local stat
  stat=$(<"/proc/$1/stat")
  # The fields after the command's closing parenthesis; utime and stime are
  # the 14th and 15th of the whole line.
  stat=${stat##*) }
  read -r -a f <<<"$stat"
  echo $((f[11] + f[12]))
}

plan_codes() {
  awk '$1 == "timing" { dot = $2; gap = ($4 + $5) / 2; next }
       $1 == "tone" { c = c ($2 == dot ? "." : "-"); if ($3 >= gap) { printf "%s ", c; c = "" } }
       END { print c }' "$1"
}

line_codes() {
  awk -v dot="$1" -v dash="$2" -v gap="$3" -v skip="${5:-0}" '
    FNR == NR {
      if (match($0, /stretched by [0-9.]+ ms at [0-9]+ ns/)) {
        split(substr($0, RSTART, RLENGTH), w, " ")
        at[++n] = w[6]
        by[n] = w[3]
      }
      next
    }
    FNR <= skip { next }
    $2 == 1 && !up {
      up = 1
      if (started) {
        ms = ($1 - down) / 1e6
        for (i = 1; i <= n; i++) if (at[i] >= down - 1e6 && at[i] <= $1) ms -= by[i]
        if (ms >= gap) printf " "
      }
      started = 1
      start = $1
    }
    $2 == 0 && up {
      up = 0
      down = $1
      ms = ($1 - start) / 1e6
      printf ((ms - dot) ^ 2 < (ms - dash) ^ 2 ? "." : "-")
    }
    END { print "" }' "$4/keyer.log" "$4/lines.log"
}
