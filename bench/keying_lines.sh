#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# What the operator's transmitter gets: the real program keys a text with
# "Передать" on a real X server, COM1 on a pseudo-terminal whose modem
# lines the preloaded liblinewatch.so logs, the sound into a recorded
# PulseAudio null sink. Prints, for a quiet run and for a run with stalls
# injected (the sound server stopped for 80 ms six times during the send,
# the X server for 30 ms at random moments), the key-line and sound timing
# against the asked lengths and the CPU taken by the program, the sound
# server and the X server, every figure beside its goal. The idle figures
# are taken before the recorder attaches; the sound server's figure while
# sending leaves out what it spends on recording, measured just before.
#   bench/keying_lines.sh [BUILD-DIR] [RUNS]    (default: build, 1 of each)
# Then "Стоп" at random moments of "Пуск" (MK_BENCH_STOPS clicks, 20 by
# default, at each dot of MK_BENCH_STOP_DOTS, "50 500 1000"): the
# characters keyed and heard after each click, timed from the click; how
# soon "+5", a pin button, "Закрыть СОМ" and "Стоп" are taken during
# "Пуск" at dots of 50 and 1000 ms (MK_BENCH_CLICKS rounds, 10); then the
# push-to-talk line's lead and tail errors (bench/keying_ptt.sh). Every run
# also prints how far the indicators and panels lag behind the air.
# With MK_BENCH_KEEP=DIR the plan, line logs and recordings are kept there;
# MK_BENCH_SERVERS="pulse pipewire" picks sound servers (default: all eight,
# one table each). Last, "Пуск" for half an hour on a card 200 ppm fast and
# on one 200 ppm slow, side by side (MK_BENCH_CARDS="" leaves it out).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
export MK_SOURCE_DIR=$here
export MK_BUILD_DIR=$(cd "${1:-$here/build}" && pwd)
runs=${2:-1}
source "$here/tests/tools/keying_session.bash"
work=$(mktemp -d)
chmod 700 "$work"
stall_pid=
stop_stalls() {
  if [[ -n $stall_pid ]]; then
    kill "$stall_pid" 2>/dev/null || true
    wait "$stall_pid" 2>/dev/null || true
    stall_pid=
  fi
}
keep() { if [[ -n ${MK_BENCH_KEEP:-} ]]; then mkdir -p "$MK_BENCH_KEEP" && cp -r "$work"/. "$MK_BENCH_KEEP"; fi; }
card_pids=()
trap 'end_card_runs; stop_stalls; stop_keying_session; keep; rm -rf "$work"' EXIT
# The long card runs, each in a shell of its own that ends what it started.
end_card_runs() {
  local pid
  for pid in "${card_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${card_pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  card_pids=()
}

text="СЪЕШЬ ЖЕ ЕЩЁ ЭТИХ МЯГКИХ ФРАНЦУЗСКИХ БУЛОК, ДА ВЫПЕЙ ЧАЮ"
"$MK_BUILD_DIR/tests/keying_plan" "$text" >"$work/plan"
send_s=$(awk '/^tone/ { ms += $2 + $3 } END { printf "%d", ms / 1000 }' "$work/plan")
hz=$(getconf CLK_TCK)

# Stops PID for MS milliseconds, and makes sure it runs again.
stall() {
  kill -STOP "$1" 2>/dev/null || return 0
  sleep "$(printf '0.%03d' "$2")"
  kill -CONT "$1" 2>/dev/null || true
}

# Runs in the background for the length of a send: the sound server is
# stopped six times for 80 ms, evenly spread; the X server for 30 ms every
# 0.3 to 1.5 s. Only the two servers this script started are touched.
inject_stalls() {
  local sound=$1 x=$2 seconds=$3
  trap 'kill -CONT "$sound" "$x" 2>/dev/null; exit 0' TERM
  local next_sound=1 step_ms=$((seconds * 1000 / 7)) start_ms now_ms
  start_ms=$(date +%s%3N)
  while true; do
    sleep "$(printf '%d.%03d' 0 $((300 + RANDOM % 1200)))"
    stall "$x" 30
    now_ms=$(($(date +%s%3N) - start_ms))
    if ((next_sound <= 6 && now_ms >= next_sound * step_ms)); then
      stall "$sound" 80
      next_sound=$((next_sound + 1))
    fi
  done
}

# The share of a core of TICKS over SECONDS, less what the sound server
# spent as long with the recorder attached and the program idle; a figure
# within the measurement's noise of nothing shows as 0.
beyond_recorder() {
  awk -v t="$1" -v s="$2" -v a="$server_recording" -v b="$recording_s" -v hz="$hz" \
    'BEGIN { x = 100 * (t - a * s / b) / hz / s; printf "%.2f %%", x < 0 ? 0 : x }'
}
percent() { awk -v t="$1" -v hz="$hz" -v s="$2" 'BEGIN { printf "%.2f %%", 100 * t / hz / s }'; }
row() { printf '  %-50s %-22s goal %s\n' "$1" "$2" "$3"; }

# ---- The window against the air --------------------------------------------
# The p50, p99 and largest of lags in milliseconds, one a line.
lag_figures() {
  sort -n | awk '{ v[NR] = $1 } END {
    if (NR == 0) { print "none logged"; exit }
    p = int(NR * 0.99); if (p < 1) p = 1
    printf "%.2f / %.2f / %.2f ms (%d changes)", v[int((NR + 1) / 2)], v[p], v[NR], NR }'
}

# The pin indicators' lag behind the lines: from a change reaching the
# device to the window's repaint of its indicator, as the program logs both
# (keyer.timing).
indicator_rows() { # DIR
  local figures
  figures=$(grep -o 'lines changed at [0-9]* ns shown at [0-9]* ns' "$1/keyer.log" |
    awk '{ print ($8 - $4) / 1e6 }' | lag_figures)
  row "indicators behind the lines: p50 / p99 / max" "$figures" "p99 <= 20 ms"
}

# The pattern, character, echo and counter panels' lag behind the air: from
# the moment on the air a change waited for (where the lines change) to
# the window's repaint of it, as the program logs both.
panel_rows() { # DIR
  local figures
  figures=$(grep -o 'shown at [0-9]* ns for the air at [0-9]* ns' "$1/keyer.log" |
    awk '{ print ($3 - $9) / 1e6 }' | lag_figures)
  row "panels behind the air: p50 / p99 / max" "$figures" "p99 <= 20 ms"
}

# "Стоп" clicked at random moments of "Пуск", ROUNDS times at a dot of DOT
# ms: the characters that begin after a click (10 ms after the moment read
# just before it, for the X server's way), up to the next "Пуск", on the
# lines and in the sound. A character begins at a key-down or tone after a
# pause longer than those within one.
# Of the moments (ns) a character begins read on standard input: how many
# fall after each click (DIR/clicks) and before the next start (DIR/starts).
begun_after_clicks() { # DIR
  awk 'FILENAME == "-" { begun[++b] = $1; next }
       FILENAME ~ /clicks$/ { click[++n] = $1; next }
       { start[++s] = $1 }
       END {
         for (i = 1; i <= n; i++) {
           for (k = 1; k <= b; k++) if (begun[k] > click[i] + 10e6 && begun[k] < start[i + 1]) after[i]++
           total += after[i]; if (after[i] > most) most = after[i]
         }
         printf "%d of %d clicks, at most %d after one", total, n, most
       }' - "$1/clicks" "$1/starts"
}
# The p50, p99 and largest of the differences "taken - clicked" of the
# pairs of nanosecond moments read on standard input.
click_figures() {
  awk '{ print ($2 - $1) / 1e6 }' | lag_figures | sed 's/changes)/clicks)/'
}
# The moment each click of FILE was taken, as the program logs it.
taken_after() { # CLICKS LOG
  grep -o 'a click at [0-9]* ns taken at [0-9]*' "$2" | awk '{ print $8 }' >"$1.taken"
  # Each click read before it is sent is the first taken after it.
  awk 'FNR == NR { taken[++n] = $1; next } { while (k < n && taken[k + 1] < $1) k++; if (k < n) print $1, taken[++k] }' \
    "$1.taken" "$1"
}
stop_run() { # DIR ROUNDS DOT
  local dir=$1 rounds=$2 dot=$3 round
  mkdir -p "$dir"
  start_keying_session "$dir" now --dot "$dot" || { echo "no session"; return 1; }
  open_com1 || { echo "COM1 did not open"; return 1; }
  type_text "$text"
  sleep 3
  : >"$dir/starts"
  : >"$dir/clicks"
  for round in $(seq "$rounds"); do
    now_ns >>"$dir/starts"
    press_start
    sleep "$((1 + dot / 500 + RANDOM % 3)).$((RANDOM % 10))"
    click_timed 407 296 "$dir/clicks"
    # The character on the air at the click ends first.
    sleep "$((2 + 3 * dot / 1000))"
  done
  now_ns >>"$dir/starts"
  exit_program || echo "the program did not end by \"Выход\""
  stop_keying_session
  local lines sound first gap=100
  lines=$(awk -v gap=$gap '
    $2 == 1 && !up { up = 1; if (!seen || ($1 - down) / 1e6 >= gap) print $1; seen = 1 }
    $2 == 0 && up { up = 0; down = $1 }' "$dir/lines.log" | begun_after_clicks "$dir")
  row "dot $dot: characters begun after \"Стоп\" on the lines" "$lines" "0"
  read -r first <"$dir/sound.raw.start"
  sound=$("$MK_BUILD_DIR/tests/tone_analyse" "$dir/sound.raw" | awk -v first="$first" -v gap=$gap '
    $1 == "tone" {
      at = first + $2 * 1e6
      if (!seen || (at - end) / 1e6 >= gap) printf "%.0f\n", at
      seen = 1; end = at + $3 * 1e6
    }' | begun_after_clicks "$dir")
  row "dot $dot: characters begun after \"Стоп\" in the sound" "$sound" "0"
  # A tone taken back too late for the card is cut short: a click.
  sound=$("$MK_BUILD_DIR/tests/tone_analyse" "$dir/sound.raw" | awk -v dot="$dot" '
    $1 == "tone" && ($3 - dot) ^ 2 > 9 && ($3 - 150) ^ 2 > 9 { n++ } END { print n + 0 }')
  row "dot $dot: tones of neither length in the sound" "$sound" "0"
  row "dot $dot: \"Стоп\" click to taken: p50 / p99 / max" \
    "$(taken_after "$dir/clicks" "$dir/keyer.log" | click_figures)" "p99 <= 100 ms"
  panel_rows "$dir"
  indicator_rows "$dir"
}

# During "Пуск" at a dot of DOT ms, ROUNDS times each: "+5" then "-5",
# " 4к. +12в." then " 4к. -12в.", and "Закрыть СОМ" then " Открыть
# СОМ1", each click at a random moment; from the moment read before each
# click to the moment the program took it (it logs the release handed to
# the button), and for "Закрыть СОМ" to the lines down on the device.
click_run() { # DIR ROUNDS DOT
  local dir=$1 rounds=$2 dot=$3 round kind
  mkdir -p "$dir"
  start_keying_session "$dir" now --dot "$dot" || { echo "no session"; return 1; }
  open_com1 || { echo "COM1 did not open"; return 1; }
  type_text "$text"
  sleep 3
  for kind in step pin close other; do : >"$dir/$kind"; done
  press_start
  for round in $(seq "$rounds"); do
    sleep "0.$((RANDOM % 10))$((RANDOM % 10))"
    click_timed 164 212 "$dir/step"
    sleep "0.$((RANDOM % 10))$((RANDOM % 10))"
    click_timed 196 212 "$dir/other"
    sleep "0.$((RANDOM % 10))$((RANDOM % 10))"
    click_timed 580 444 "$dir/pin"
    sleep "0.$((RANDOM % 10))$((RANDOM % 10))"
    click_timed 644 444 "$dir/other"
    sleep "0.$((RANDOM % 10))$((RANDOM % 10))"
    click_timed 612 340 "$dir/close"
    sleep "0.$((RANDOM % 10))$((RANDOM % 10))"
    click_timed 612 308 "$dir/other"
  done
  press_stop
  sleep "$((2 + 3 * dot / 1000))"
  exit_program || echo "the program did not end by \"Выход\""
  stop_keying_session
  row "dot $dot: \"+5\" click to taken: p50 / p99 / max" \
    "$(taken_after "$dir/step" "$dir/keyer.log" | click_figures)" "p99 <= 100 ms"
  row "dot $dot: \" 4к. +12в.\" click to taken" \
    "$(taken_after "$dir/pin" "$dir/keyer.log" | click_figures)" "p99 <= 100 ms"
  row "dot $dot: \"Закрыть СОМ\" click to taken" \
    "$(taken_after "$dir/close" "$dir/keyer.log" | click_figures)" "p99 <= 100 ms"
  # The first change of the lines after each close click, when it is the
  # drop of a key-down the close cut short.
  local downs
  downs=$(awk 'FNR == NR { let[++n] = $1; next }
         { at[++m] = $1; up[m] = ($2 || $3) }
         END {
           for (i = 1; i <= n; i++) {
             for (k = 1; k <= m && at[k] < let[i]; k++) {}
             if (k <= m && !up[k] && at[k] - let[i] < 1e9) printf "%.3f\n", (at[k] - let[i]) / 1e6
           }
         }' "$dir/close" "$dir/lines.log" | sort -n | awk '{ v[NR] = $1 } END {
           if (NR == 0) { print "no key-down cut"; exit }
           printf "%.2f / %.2f ms (%d key-downs cut)", v[int((NR + 1) / 2)], v[NR], NR }')
  row "dot $dot: \"Закрыть СОМ\" click to the lines down: p50 / max" "$downs" "max <= 30 ms"
}
# -----------------------------------------------------------------------------

one_run() {
  local kind=$1 dir=$2
  mkdir -p "$dir"
  # The recorder comes after the idle look: it costs the sound server more
  # than the program does, and by as much as a percent of a core more from
  # one minute to the next.
  start_keying_session "$dir" later
  open_com1 || { echo "COM1 did not open"; return 1; }
  type_text "$text"
  # Once the typing has settled: the output closes after 2 s of silence.
  sleep 3
  local p0 s0 x0 t0 p1 s1 x1 t1
  p0=$(cpu_ticks "$keyer") s0=$(cpu_ticks "$NULL_SINK_SERVER_PID")
  sleep "$idle_s"
  p1=$(cpu_ticks "$keyer") s1=$(cpu_ticks "$NULL_SINK_SERVER_PID")
  local idle_program=$((p1 - p0)) idle_server=$((s1 - s0))

  start_recording || return 1
  sleep 1
  s0=$(cpu_ticks "$NULL_SINK_SERVER_PID")
  sleep "$recording_s"
  server_recording=$(($(cpu_ticks "$NULL_SINK_SERVER_PID") - s0))

  p0=$(cpu_ticks "$keyer") s0=$(cpu_ticks "$NULL_SINK_SERVER_PID") x0=$(cpu_ticks "$xvfb_pid")
  t0=$(date +%s%N)
  press_send
  if [[ $kind == stalls ]]; then
    inject_stalls "$NULL_SINK_SERVER_PID" "$xvfb_pid" "$send_s" &
    stall_pid=$!
  fi
  wait_for_send_end $((send_s * 3 + 30)) || { echo "no end-of-send box"; return 1; }
  p1=$(cpu_ticks "$keyer") s1=$(cpu_ticks "$NULL_SINK_SERVER_PID") x1=$(cpu_ticks "$xvfb_pid")
  t1=$(date +%s%N)
  stop_stalls
  local busy_s
  busy_s=$(awk -v a="$t0" -v b="$t1" 'BEGIN { print (b - a) / 1e9 }')
  close_box
  exit_program || echo "the program did not end by \"Выход\""
  local card_recording=${NULL_SINK_CARD_RECORDING:-}
  stop_keying_session

  # A card of its own records what it played, placed exactly: that is the
  # sound, and the sink's recorder beside it shows how exact it is itself.
  local heard=${card_recording:-$dir/sound.raw}
  "$MK_BUILD_DIR/tests/keying_analyse" --figures --stretches "$dir/keyer.log" "$work/plan" \
    "$dir/lines.log" "$heard" ||
    true
  if [[ $heard != "$dir/sound.raw" ]]; then
    echo "  the sink's recorder, against the card's recording above:"
    "$MK_BUILD_DIR/tests/keying_analyse" --figures --stretches "$dir/keyer.log" "$work/plan" \
      "$dir/lines.log" "$dir/sound.raw" | grep -E 'sound onset|tones missing' | sed 's/^ / /' ||
      true
  fi
  row "idle: program, of a core" "$(percent "$idle_program" "$idle_s")" "(none)"
  row "idle: sound server, of a core" "$(percent "$idle_server" "$idle_s")" "(none)"
  row "idle: program + sound server" \
    "$(percent $((idle_program + idle_server)) "$idle_s")" "under 1 %"
  row "sound server recording, program idle" \
    "$(percent "$server_recording" "$recording_s")" "(left out below)"
  row "sending: sound server, of a core" "$(percent $((s1 - s0)) "$busy_s")" "(none)"
  row "sending: sound server beyond the recorder" \
    "$(beyond_recorder $((s1 - s0)) "$busy_s")" "under 3 %"
  row "sending: program, of a core" "$(percent $((p1 - p0)) "$busy_s")" "(none)"
  row "sending: X server, of a core" "$(percent $((x1 - x0)) "$busy_s")" "(none)"
  indicator_rows "$dir"
  panel_rows "$dir"
}

# The pin buttons raise DTR and RTS, then "Выход": the last logged change
# must leave both down.
exit_raised() {
  local dir=$work/exit
  mkdir -p "$dir"
  start_keying_session "$dir"
  open_com1 || { echo "COM1 did not open"; return 1; }
  # " 7к. +12в." and " 4к. +12в." in the pin group at (416, 408).
  click_client 452 444
  click_client 580 444
  sleep 0.5
  exit_program || echo "the program did not end by \"Выход\""
  stop_keying_session
  local last
  last=$(tail -n1 "$dir/lines.log" | awk '{ print ($2 || $3) ? "raised" : "down" }')
  [[ -s $dir/lines.log ]] || last="never raised"
  row "lines after \"Выход\" with both pins raised" "$last" "down"
}

idle_s=10
recording_s=10
server_recording=0

# Each sound server a desktop runs gets its own table: PulseAudio with the
# tests' sink that never rewinds and with one that rewinds as a card's does
# (at the server's default 44.1 kHz stereo and at 48 kHz), PipeWire at its
# usual cycle of 1024 frames and at 256, and at 8192 (170 ms a cycle, the
# stand-in for a Bluetooth headset's latency of about 200 ms), and
# PulseAudio playing into a card whose clock runs 200 ppm fast and one
# 200 ppm slow. MK_BENCH_SERVERS picks some of them. On PipeWire the sound
# server's figures are those of its graph's process (the one stopped for
# the stalls).
read -r -a servers <<<"${MK_BENCH_SERVERS:-pulse pulse-rewinding pulse-rewinding-48k pipewire pipewire-256 pipewire-8192 card+200 card-200}"
echo "Keying on the lines and in the sound: \"$text\", about $send_s s at the start timing"
# MK_BENCH_KINDS picks the kinds of run ("quiet stalls stops clicks" by default,
# " " for none); the desktop part below makes its runs through this script
# as its ordinary user, one kind on one server and nothing else
# (MK_BENCH_DESKTOP=0).
for server in "${servers[@]}"; do
  export MK_SOUND_SERVER=$server
  echo "=== sound server: $server"
  for run in $(seq "$runs"); do
    for kind in ${MK_BENCH_KINDS:-quiet stalls stops clicks}; do
      echo "== $kind, run $run"
      if [[ $kind == stops ]]; then
        for dot in ${MK_BENCH_STOP_DOTS:-50 500 1000}; do
          stop_run "$work/$server-$kind$run-$dot" "${MK_BENCH_STOPS:-20}" "$dot"
        done
      elif [[ $kind == clicks ]]; then
        for dot in 50 1000; do
          click_run "$work/$server-$kind$run-$dot" "${MK_BENCH_CLICKS:-10}" "$dot"
        done
      else
        one_run "$kind" "$work/$server-$kind$run"
      fi
    done
  done
done
unset MK_SOUND_SERVER

# ---- The push-to-talk line -------------------------------------------------
# Its lead and tail beside the key-downs, on the lines alone (no sound
# server); the desktop part below runs it again as its ordinary user under
# load. MK_BENCH_PTT=0 leaves it out.
if [[ ${MK_BENCH_PTT:-1} == 1 ]]; then
  echo "=== the push-to-talk line (bench/keying_ptt.sh)"
  bash "$here/bench/keying_ptt.sh" "$MK_BUILD_DIR" || echo "the push-to-talk run failed"
fi

# ---- A card of its own clock over a long "Пуск" ----------------------------
# "Пуск" for MINUTES on a card 200 ppm fast and on one 200 ppm slow (side by
# side: each has its own servers), then "Стоп": does the sound still start
# with each key-down at the end, as it did at the start? The card's own
# recording is the sound heard. MK_BENCH_CARDS picks the cards ("" for
# none), MK_BENCH_CARD_MINUTES the length (default 30).
card_run() { # PPM MINUTES
  local ppm=$1 minutes=$2 dir=$work/long-card$1
  mkdir -p "$dir"
  MK_SOUND_SERVER=card$ppm start_keying_session "$dir" later
  open_com1 || { echo "COM1 did not open"; return 1; }
  type_text "$text"
  sleep 3
  press_start
  # In the background, so that the bench's end is taken at once.
  sleep "$((minutes * 60))" &
  wait $!
  press_stop
  # The character on the air ends first.
  sleep 2
  exit_program || echo "the program did not end by \"Выход\""
  local heard=$NULL_SINK_CARD_RECORDING
  stop_keying_session
  echo "== card $ppm ppm, \"Пуск\" for $minutes min"
  grep -c 'keyer.timing: a \(tone\|pause\)' "$dir/keyer.log" |
    sed 's/^/  tones and pauses the program logged as off their schedule: /' || true
  "$MK_BUILD_DIR/tests/sound_drift" "$dir/lines.log" "$heard" || true
  sed 's/^/  /' "$dir/pulse/card.log"
}
read -r -a cards <<<"${MK_BENCH_CARDS-+200 -200}"
if ((${#cards[@]})); then
  for ppm in "${cards[@]}"; do
    (
      trap stop_keying_session EXIT
      trap 'exit 1' TERM
      card_run "$ppm" "${MK_BENCH_CARD_MINUTES:-30}"
    ) >"$work/long-card$ppm.out" 2>&1 &
    card_pids+=($!)
  done
  for pid in "${card_pids[@]}"; do wait "$pid" || true; done
  card_pids=()
  for ppm in "${cards[@]}"; do cat "$work/long-card$ppm.out"; done
fi

[[ ${MK_BENCH_DESKTOP:-1} == 1 ]] || exit 0
echo "== the program ends with the lines raised by their pin buttons"
exit_raised

# ---- As an operator's desktop runs it --------------------------------------
# The quiet send again as an ordinary user (nobody: uid 65534, RLIMIT_RTPRIO
# 0, as every stock desktop's user) with two busy loops at ordinary priority
# all along: once with rtkit granting real time, on a system bus with polkit
# and rtkit-daemon set up here as a desktop has them, and once with no
# system bus (no real time). Beside each run, what the machine gives a
# real-time thread meanwhile: cyclictest, one SCHED_FIFO thread (rank 80)
# sleeping to absolute 1-ms deadlines. Root only: everything set up here
# (the bus, polkitd and its rule file, rtkit-daemon, the loads) is ended by
# PID or removed when the script ends. MK_BENCH_DESKTOP=0 leaves it out;
# MK_BENCH_DESKTOP_SERVER picks its sound server (default pulse).
source "$here/bench/desktop_user.bash"

desktop_run() { # KIND RUN
  local kind=$1 run=$2 dir=$work/desktop-$1$2
  mkdir -p "$dir"
  start_loads
  cyclictest -m -q -t1 -p 80 -i 1000 -h 20000 -D "$((send_s + 45))" >"$dir/cyclictest" 2>&1 &
  local probe=$!
  setpriv --reuid=$desktop_user --regid=$desktop_user --clear-groups \
    prlimit --rtprio=0 -- env -u XDG_RUNTIME_DIR -u PULSE_SERVER MK_BENCH_KINDS=quiet MK_BENCH_DESKTOP=0 \
    MK_BENCH_SERVERS="${MK_BENCH_DESKTOP_SERVER:-pulse}" \
    bash "$here/bench/keying_lines.sh" "$MK_BUILD_DIR" 1 2>&1 |
    grep -v '^Keying on the lines' | sed 's/^== quiet, run 1$//' || true
  end_pids "$probe"
  stop_loads
  local p99 max
  read -r p99 max < <(latency_figures "$dir/cyclictest")
  row "the machine: real-time wake-up p99 / max" "$p99 / $max ms" "(the limit)"
}

if [[ $(id -u) -eq 0 ]]; then
  trap 'stop_loads; stop_rtkit; end_card_runs; stop_stalls; stop_keying_session; keep; rm -rf "$work"' EXIT
  chmod 755 "$work"
  for run in $(seq "$runs"); do
    echo "== desktop user, two busy loops, rtkit granting, run $run"
    start_rtkit "$work" || { stop_rtkit; continue; }
    desktop_run rtkit "$run"
    stop_rtkit
    echo "== desktop user, two busy loops, no real time, run $run"
    desktop_run none "$run"
  done
fi
