#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The network keyer as a logging program drives it: Morse Keyer's daemon
# and Debian's cwdaemon side by side in one run, each keying a
# pseudo-terminal of its own whose modem lines the preloaded
# liblinewatch.so logs on the monotonic clock, both sent the same requests
# at the same moments by the project's UDP client (tests/net_client), one
# client per keyer. Prints, for each keyer beside the goals:
#   - "PARIS " x 40 at 40 wpm (60.000 s, of which the last word gap is
#     0.210 s), then a 300-character text whose "+" and "-" change the speed
#     by 2 wpm: the first key-down to the last key-up against nominal, and
#     the p99 and largest error of every key-down and every gap against the
#     nominal lengths (a code table written out below as data);
#   - the request-to-first-key-down latency of a one-dot text, with the tone
#     off (both keyers' null sound) and with the tone on a private
#     PulseAudio server (requests far enough apart that an idle sound output
#     may close between them, as between a logger's macros);
#   - a caret text's reply ("TEST^"), from the text's last key-up;
#   - abort (ESC 4) during a long dash-only text to the key line's fall,
#     and any key-down begun after the abort;
#   - CPU of a core, idle and while keying the 60 s.
# As root it runs again as an ordinary desktop user (nobody) with two busy
# loops and rtkit granting real time, as bench/keying_lines.sh does.
#   bench/network_keyer.sh [BUILD-DIR]    (default: build)
# MK_BENCH_PORT: the first of the two UDP ports (6811; 6789 is where a
# system's own cwdaemon listens). MK_BENCH_DESKTOP=0 leaves out the
# ordinary-user run. MK_BENCH_KEEP=DIR keeps the logs there (the ordinary
# user's in DIR/desktop).
# Until `morse-keyer --help` lists --daemon, its column says "not built".
#
# cwdaemon keys the serial device named to it by -d; it is never its
# default device and never a /dev/ttyS* port: as root it runs in a mount
# namespace of its own where every /dev/ttyS* is /dev/null, and as any
# other user only where no /dev/ttyS* is open to that user.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
export MK_SOURCE_DIR=$here
export MK_BUILD_DIR=$(cd "${1:-$here/build}" && pwd)
source "$here/tests/tools/keying_session.bash"
source "$here/bench/desktop_user.bash"
work=$(mktemp -d)
chmod 755 "$work"
client=$MK_BUILD_DIR/tests/net_client
watch=$MK_BUILD_DIR/tests/liblinewatch.so
base_port=${MK_BENCH_PORT:-6811}
hz=$(getconf CLK_TCK)
as=${MK_BENCH_AS:-root}
[[ $(id -u) -eq 0 ]] || as=${MK_BENCH_AS:-an ordinary user}

keyers=(ours cwdaemon)
declare -A port pid pty pty_pid lines fig
keep() { if [[ -n ${MK_BENCH_KEEP:-} ]]; then mkdir -p "$MK_BENCH_KEEP" && cp -r "$work"/. "$MK_BENCH_KEEP"; fi; }

ours_built=0
if "$MK_BUILD_DIR/morse-keyer" --help 2>/dev/null | grep -q -- '--daemon'; then ours_built=1; fi

# ---- The code table, as data ------------------------------------------------
code_table='A .- B -... C -.-. D -.. E . F ..-. G --. H .... I .. J .--- K -.- L .-..
M -- N -. O --- P .--. Q --.- R .-. S ... T - U ..- V ...- W .-- X -..- Y -.--
Z --.. 0 ----- 1 .---- 2 ..--- 3 ...-- 4 ....- 5 ..... 6 -.... 7 --... 8 ---..
9 ----. / -..-. ? ..--.. = -...- . .-.-.- , --..--'

# What TEXT keys from START-WPM on, one "down MS" or "gap MS" a line: a dot
# one unit of 1200/wpm ms, a dash three, one between elements, three between
# characters, seven between words (a "word" line); "+" and "-" raise and lower the speed by
# 2 wpm for what follows them (the gap before a change at the old speed).
nominal() { # TEXT START-WPM
  awk -v text="$1" -v wpm="$2" -v table="$code_table" 'BEGIN {
    n = split(table, t, /[ \n]+/)
    for (i = 1; i < n; i += 2) code[t[i]] = t[i + 1]
    gap = -1
    for (i = 1; i <= length(text); i++) {
      c = substr(text, i, 1); unit = 1200 / wpm
      if (c == "+") { if (wpm < 60) wpm += 2; continue }
      if (c == "-") { if (wpm > 4) wpm -= 2; continue }
      if (c == " ") { if (gap >= 0) { gap += 4 * unit; kind = "word" } continue }
      if (!(c in code)) { print "no code for " c > "/dev/stderr"; exit 1 }
      e = code[c]
      for (k = 1; k <= length(e); k++) {
        if (gap >= 0) printf "%s %.6f\n", kind, gap
        printf "down %.6f\n", (substr(e, k, 1) == "." ? 1 : 3) * unit
        gap = unit; kind = "gap"
      }
      gap = 3 * unit; kind = "gap"
    }
  }'
}

# What the key line (column 2: DTR, 3: RTS) of a line log keyed, in the same
# form.
keyed() { # LINES-LOG COLUMN
  awk -v k="$2" '
    $k == 1 && !up { if (seen) printf "gap %.6f\n", ($1 - at) / 1e6; up = 1; at = $1; seen = 1 }
    $k == 0 && up { printf "down %.6f\n", ($1 - at) / 1e6; up = 0; at = $1 }' "$1"
}

# The p99 and largest of the values read, one a line, as "P99 / MAX ms".
p99_max() {
  sort -g | awk '{ v[NR] = $1 } END {
    if (NR == 0) { print "none"; exit }
    p = int(NR * 0.99); if (p < 1) p = 1
    printf "%.3f / %.3f ms\n", v[p], v[NR] }'
}
p50_p99_max() {
  sort -g | awk '{ v[NR] = $1 } END {
    if (NR == 0) { print "none"; exit }
    p = int(NR * 0.99); if (p < 1) p = 1
    printf "%.2f / %.2f / %.2f ms\n", v[int((NR + 1) / 2)], v[p], v[NR] }'
}

# Sets fig[KEYER,NAME.total], .down, .gap and .word from what the keyer keyed
# against what TEXT asks from START-WPM.
timing_figures() { # KEYER NAME TEXT START-WPM LINES-LOG
  local k=$1 name=$2 asked=$work/$1-$2.asked got=$work/$1-$2.keyed
  nominal "$3" "$4" >"$asked"
  keyed "$5" 2 >"$got"
  local n_asked n_got
  n_asked=$(wc -l <"$asked") n_got=$(wc -l <"$got")
  if [[ $n_asked != "$n_got" ]]; then
    fig[$k,$name.total]="$(((n_got + 1) / 2)) of $(((n_asked + 1) / 2)) key-downs"
    fig[$k,$name.down]="(not comparable)"
    fig[$k,$name.gap]="(not comparable)"
    fig[$k,$name.word]="(not comparable)"
    return
  fi
  fig[$k,$name.total]=$(paste "$asked" "$got" | awk '{ a += $2; g += $4 } END {
    printf "%.3f s of %.3f (%+.3f %%)", g / 1000, a / 1000, 100 * (g - a) / a }')
  fig[$k,$name.down]=$(paste "$asked" "$got" | awk '$1 == "down" { e = $4 - $2; print e < 0 ? -e : e }' | p99_max)
  fig[$k,$name.gap]=$(paste "$asked" "$got" | awk '$1 != "down" { e = $4 - $2; print e < 0 ? -e : e }' | p99_max)
  fig[$k,$name.word]=$(paste "$asked" "$got" | awk '$1 == "word" { e += $4 - $2; n++ }
    END { if (n) printf "%+.3f ms (%d)", e / n, n }')
}

# ---- Starting and ending the keyers -----------------------------------------
serial_ports_open_to_us() {
  local d
  for d in /dev/ttyS*; do
    [[ -e $d ]] || continue
    if [[ -r $d || -w $d ]]; then return 0; fi
  done
  return 1
}

# Runs COMMAND where no /dev/ttyS* can be reached: as root in a mount
# namespace of its own with each of them /dev/null; as another user only if
# none is open to that user. The command keeps this process's PID.
shielded() { # COMMAND...
  if [[ $(id -u) -eq 0 ]]; then
    exec unshare -m --propagation private bash -c \
      'for d in /dev/ttyS*; do [[ -e $d ]] && mount --bind /dev/null "$d"; done; exec "$@"' shield "$@"
  fi
  if serial_ports_open_to_us; then
    echo "a /dev/ttyS* port is open to this user and cannot be shielded: not starting $1" >&2
    exit 1
  fi
  exec "$@"
}

# Until the UDP port is bound (in /proc/net/udp or udp6), or the keyer ended.
await_port() { # KEYER
  local k=$1 hex i
  hex=$(printf '%04X' "${port[$k]}")
  for i in $(seq 100); do
    if awk -v p=":$hex" '$2 ~ p "$" { found = 1 } END { exit !found }' /proc/net/udp /proc/net/udp6; then
      return 0
    fi
    kill -0 "${pid[$k]}" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}

start_pty_for() { # KEYER
  local k=$1 i
  rm -f "$work/$k.pty"
  "$MK_BUILD_DIR/tests/pty_hold" >"$work/$k.pty" &
  pty_pid[$k]=$!
  for i in $(seq 50); do
    [[ -s $work/$k.pty ]] && break
    sleep 0.1
  done
  read -r "pty[$k]" <"$work/$k.pty"
  [[ ${pty[$k]} == /dev/pts/* ]]
}

# Starts a keyer on its pseudo-terminal with the line watch preloaded; the
# private sound server's environment goes with it. SOUND "none" or "pulse":
# cwdaemon's sound system, null or PulseAudio, chosen as it starts (an ESC f
# request while it runs leaves its key line unkeyed from then on).
start_keyer_daemon() { # KEYER SOUND
  local k=$1 command sound=n
  [[ $2 == pulse ]] && sound=p
  start_pty_for "$k" || { echo "no pseudo-terminal for $k"; return 1; }
  lines[$k]=$work/$k.lines
  : >"${lines[$k]}"
  case $k in
    ours)
      command=("$MK_BUILD_DIR/morse-keyer" --daemon --com1 "${pty[$k]}" --port "${port[$k]}")
      ;;
    cwdaemon)
      # Its device is named relative to /dev; -x n: the null sound system.
      command=(cwdaemon -n -d "${pty[$k]#/dev/}" -p "${port[$k]}" -x "$sound" -s 40 -f stderr)
      ;;
  esac
  (
    export XDG_CONFIG_HOME=$work/$k-config LD_PRELOAD=$watch MK_LINES_DEVICE=${pty[$k]}
    export MK_LINES_LOG=${lines[$k]}
    shielded "${command[@]}"
  ) >>"$work/$k.log" 2>&1 &
  pid[$k]=$!
  if ! await_port "$k"; then
    echo "$k did not start:"
    sed 's/^/  /' "$work/$k.log"
    return 1
  fi
}

# "\e5" first, then SIGTERM: either way the lines must end down.
stop_keyer_daemon() { # KEYER
  local k=$1 i
  if [[ -n ${pid[$k]:-} ]]; then
    "$client" --to "127.0.0.1:${port[$k]}" --wait 0 '\e5' >/dev/null 2>&1 || true
    for i in $(seq 20); do
      kill -0 "${pid[$k]}" 2>/dev/null || break
      sleep 0.1
    done
    stop_pid "${pid[$k]}"
    pid[$k]=
  fi
  if [[ -n ${pty_pid[$k]:-} ]]; then stop_pid "${pty_pid[$k]}"; fi
  pty_pid[$k]=
}

running=()
stop_keyers() {
  local k
  for k in "${running[@]}"; do stop_keyer_daemon "$k"; done
  running=()
}
stop_all() {
  stop_keyers
  stop_null_sink_server
}
trap 'stop_all; keep; rm -rf "$work"' EXIT

# Both keyers on fresh pseudo-terminals, each told the same start values: 40
# wpm, weighting 0, no PTT lead, and the tone (0 Hz: the lines alone).
start_keyers() { # SOUND TONE-HZ
  local k p=$base_port
  running=()
  for k in "${keyers[@]}"; do
    port[$k]=$p
    p=$((p + 1))
    if [[ $k == ours ]] && ((!ours_built)); then continue; fi
    start_keyer_daemon "$k" "$1" || continue
    running+=("$k")
  done
  ((${#running[@]})) || return 1
  send_all setup '\e240' "\\e3$2" '\e70' '\ed0'
  sleep 1
}

# ---- Driving them ------------------------------------------------------------
# Sends the same requests to every running keyer at once, one client each;
# keyer K's record of what it sent goes to WORK/K-NAME.sent.
send_all() { # NAME CLIENT-ARG...
  local name=$1 k clients=()
  shift
  for k in "${running[@]}"; do
    "$client" --to "127.0.0.1:${port[$k]}" --wait 0 "$@" >"$work/$k-$name.sent" &
    clients+=($!)
  done
  for k in "${clients[@]}"; do wait "$k" || true; done
}

clear_lines() { local k; for k in "${running[@]}"; do : >"${lines[$k]}"; done; }
save_lines() { local k; for k in "${running[@]}"; do cp "${lines[$k]}" "$work/$k-$1.lines"; done; }

# Until no key line has changed for SECONDS, at most LIMIT seconds.
await_quiet() { # SECONDS LIMIT
  local i k size last= quiet=0
  for i in $(seq $(($2 * 10))); do
    size=0
    for k in "${running[@]}"; do size=$((size + $(wc -l <"${lines[$k]}"))); done
    if [[ $size == "$last" ]]; then
      quiet=$((quiet + 1))
      ((quiet >= $1 * 10)) && return 0
    else
      quiet=0
    fi
    last=$size
    sleep 0.1
  done
}

# The key line's (DTR's) changes in a line log, as "NANOSECONDS STATE".
key_changes() { awk '$2 != was { print $1, $2; was = $2 }' "$1"; }

# For each "sent" moment in SENT, the first key-down after it and before the
# next, in ms; a request with none is counted in WORK/missed.
first_down_latencies() { # SENT LINES
  awk 'FILENAME == ARGV[1] { if ($2 == "sent") sent[++n] = $1; next }
       $2 == 1 && !up { down[++d] = $1 } { up = $2 }
       END {
         j = 1
         for (i = 1; i <= n; i++) {
           while (j <= d && down[j] < sent[i]) j++
           if (j <= d && (i == n || down[j] < sent[i + 1])) printf "%.4f\n", (down[j] - sent[i]) / 1e6
           else missed++
         }
         print missed + 0 > "/dev/stderr"
       }' "$1" "$2"
}

latency_phase() { # NAME EVERY-MS COUNT
  local name=$1 k
  clear_lines
  send_all "$name" --every "$2" --repeat "$3" 'E'
  sleep 0.5
  for k in "${running[@]}"; do
    fig[$k,$name]="$(first_down_latencies "$work/$k-$name.sent" <(key_changes "${lines[$k]}") 2>"$work/$k-$name.missed" | p50_p99_max)"
    if [[ $(<"$work/$k-$name.missed") != 0 ]]; then
      fig[$k,$name]+=" ($(<"$work/$k-$name.missed") of $3 unkeyed)"
    fi
  done
  save_lines "$name"
}

# The abort's moment against the key line: to its fall where it was down,
# and the key-downs begun after it (before the next trial).
abort_figures() { # KEYER TRIALS
  local k=$1 t
  for t in $(seq "$2"); do
    awk '$2 == "sent" { print $1 }' "$work/$k-abort$t.sent" | tail -n1
  done >"$work/$k-abort.moments"
  awk 'FILENAME == ARGV[1] { abort[++n] = $1; next }
       { at[++m] = $1; key[m] = $2 }
       END {
         j = 1; state = 0
         for (i = 1; i <= n; i++) {
           while (j <= m && at[j] < abort[i]) { state = key[j]; j++ }
           if (state == 1) { if (j <= m) printf "lag %.4f\n", (at[j] - abort[i]) / 1e6 }
           for (q = j; q <= m && (i == n || at[q] < abort[i] + 1e9); q++)
             if (key[q] == 1 && (q == 1 || key[q - 1] == 0)) print "after"
         }
       }' "$work/$k-abort.moments" <(key_changes "$work/$k-abort.lines") >"$work/$k-abort.figures"
  local caught
  caught=$(grep -c '^lag' "$work/$k-abort.figures" || true)
  fig[$k,abort]="$(awk '$1 == "lag" { print $2 }' "$work/$k-abort.figures" | p50_p99_max)"
  fig[$k,caught]="$caught of $2"
  fig[$k,after]="$(grep -c '^after' "$work/$k-abort.figures" || true) in $2 aborts"
}

abort_phase() { # TRIALS
  local t k delay
  clear_lines
  for t in $(seq "$1"); do
    delay=$((250 + RANDOM % 500))
    send_all "abort$t" --every "$delay" '0000000000' '\e4'
    sleep 1
  done
  save_lines abort
  for k in "${running[@]}"; do abort_figures "$k" "$1"; done
}

# A caret text's reply, from the text's last key-up (the last between its
# request and the next trial's) to the reply's arrival; negative: before it.
reply_phase() { # TRIALS
  local t k
  clear_lines
  for t in $(seq "$1"); do
    send_all "reply$t" --replies 1 --wait 3 'TEST^'
    sleep 0.3
  done
  save_lines reply
  for k in "${running[@]}"; do
    for t in $(seq "$1"); do
      awk '$2 == "sent" { s = $1 } $2 == "reply" && !r { r = $1 } END { print s, (r ? r : "none") }' "$work/$k-reply$t.sent"
    done >"$work/$k-reply.moments"
    awk 'FILENAME == ARGV[1] { sent[++n] = $1; reply[n] = $2; next }
         $2 == 0 { up[++m] = $1 }
         END {
           for (i = 1; i <= n; i++) {
             last = 0
             for (j = 1; j <= m; j++) if (up[j] > sent[i] && (i == n || up[j] < sent[i + 1])) last = up[j]
             if (reply[i] == "none" || !last) { missed++; continue }
             printf "%.4f\n", (reply[i] - last) / 1e6
           }
           print missed + 0 > "/dev/stderr"
         }' "$work/$k-reply.moments" <(key_changes "$work/$k-reply.lines") >"$work/$k-reply.figures" 2>"$work/$k-reply.missed"
    fig[$k,reply]=$(p50_p99_max <"$work/$k-reply.figures")
    if [[ $(<"$work/$k-reply.missed") != 0 ]]; then
      fig[$k,reply]+=" ($(<"$work/$k-reply.missed") of $1 unanswered)"
    fi
  done
}

# TICKS of CPU time over NANOSECONDS, as a share of a core.
percent() { awk -v t="$1" -v hz="$hz" -v ns="$2" 'BEGIN { printf "%.2f %%", 100 * t / hz / (ns / 1e9) }'; }

# Which of its pids played on the private server, looked at while the tone
# trials run.
watch_players() { # FILE
  while :; do
    pactl list sink-inputs 2>/dev/null | sed -n 's/.*application.process.id = "\([0-9]*\)".*/\1/p'
    sleep 0.5
  done >"$1"
}

# Which lines moved: the key and nothing else, with no PTT lead asked. The
# key line's changes by phase: the aborts' vary from run to run, as their
# random moments cut the text after more or fewer elements.
lines_moved() {
  local k phase
  for k in "${running[@]}"; do
    fig[$k,moved]=$(cat "$work/$k"-*.lines | awk '$2 != d { dtr++ } $3 != r { rts++ } { d = $2; r = $3 }
      END { printf "DTR %d, RTS %d changes", dtr, rts }')
    fig[$k,phases]=$(for phase in paris text first-off reply abort; do
      awk -v p="$phase" '$2 != d { n++ } { d = $2 } END { printf "%s %d ", p, n }' "$work/$k-$phase.lines"
    done)
  done
}

# ---- The run -----------------------------------------------------------------
paris=$(printf 'PARIS %.0s' $(seq 40))
# 300 characters in two datagrams, each ending at the speed it began with.
text1='CQ TEST DE UA3ABC UA3ABC +TEST RA9XYZ 599 014 +TU UA3ABC TEST QRZ? +DE UA3ABC K -R 5NN 001 TNX FER QSO -73 GL ES -HPE CUAGN BK = DE UA3ABC, SK 12345 '
text2='-QRL? -DE RA9XYZ K +GM OM UR RST 579 579 +NAME IVAN QTH OMSK / OMSK. -HW? +TNX 73 -VY 33 +DX? 67890 OK +QSL VIA BURO. TNX FB QSO +CUL -GUD DX -ES 73 EE'
text="$text1$text2"

run_all() {
  fig=()
  start_sound_server "$work/pulse" || { echo "no private sound server"; return 1; }
  start_keyers none 0 || return 1
  local t0 t1 ticks0=() ticks1=() i
  for k in "${running[@]}"; do ticks0+=("$(cpu_ticks "${pid[$k]}")"); done
  t0=$(date +%s%N)
  sleep "${MK_BENCH_IDLE_S:-20}"
  t1=$(date +%s%N)
  i=0
  for k in "${running[@]}"; do
    fig[$k,idle]=$(percent $(($(cpu_ticks "${pid[$k]}") - ticks0[i])) $((t1 - t0)))
    i=$((i + 1))
  done

  clear_lines
  ticks0=()
  for k in "${running[@]}"; do ticks0+=("$(cpu_ticks "${pid[$k]}")"); done
  t0=$(date +%s%N)
  send_all paris "$paris"
  await_quiet 2 90
  t1=$(date +%s%N)
  i=0
  for k in "${running[@]}"; do
    fig[$k,busy]=$(percent $(($(cpu_ticks "${pid[$k]}") - ticks0[i])) $((t1 - t0)))
    i=$((i + 1))
  done
  save_lines paris
  for k in "${running[@]}"; do timing_figures "$k" paris "$paris" 40 "$work/$k-paris.lines"; done

  clear_lines
  send_all speed '\e240'
  send_all text "$text1" "$text2"
  await_quiet 2 180
  save_lines text
  for k in "${running[@]}"; do timing_figures "$k" text "$text" 40 "$work/$k-text.lines"; done
  send_all speed '\e240'

  latency_phase first-off 400 40
  reply_phase "${MK_BENCH_REPLIES:-10}"
  abort_phase "${MK_BENCH_ABORTS:-20}"
  lines_moved
  stop_keyers

  start_keyers pulse 800 || return 1
  watch_players "$work/players" &
  local watcher=$!
  latency_phase first-on "${MK_BENCH_TONE_EVERY:-3000}" "${MK_BENCH_TONE_TRIALS:-20}"
  end_pids "$watcher"
  for k in "${running[@]}"; do
    if grep -qx "${pid[$k]}" "$work/players"; then
      fig[$k,played]="yes"
    else
      fig[$k,played]="no"
    fi
  done
  stop_all
}

cell() { # KEYER FIGURE
  if [[ $1 == ours ]] && ((!ours_built)); then
    echo "not built"
  else
    echo "${fig[$1,$2]:-(no figure)}"
  fi
}
row() { # LABEL FIGURE GOAL
  printf '  %-38s %-30s %-30s %s\n' "$1" "$(cell ours "$2")" "$(cell cwdaemon "$2")" "$3"
}

print_table() {
  printf '  %-38s %-30s %-30s %s\n' "as $as" "Morse Keyer" "cwdaemon $(cwdaemon -V 2>/dev/null | awk '{ print $NF; exit }')" "goal (ours)"
  row '"PARIS " x 40, 40 wpm: keyed span' paris.total "within 0.05 %"
  row '  key-down error p99 / max' paris.down "p99 <= 0.1 ms"
  row '  gap error p99 / max' paris.gap "p99 <= 0.1 ms"
  row '  word gaps: mean error (n)' paris.word "(0)"
  row '300 characters, speed changes: span' text.total "within 0.05 %"
  row '  key-down error p99 / max' text.down "p99 <= 0.1 ms"
  row '  gap error p99 / max' text.gap "p99 <= 0.1 ms"
  row '  word gaps: mean error (n)' text.word "(0)"
  row 'first key-down, tone off p50/p99/max' first-off "p99 <= 10 ms"
  row 'first key-down, tone on p50/p99/max' first-on "(the sound's lead)"
  row '  played on the private server' played "(yes)"
  row 'caret reply after last key-up p50/p99/max' reply "(at the key-up)"
  row 'abort to key-up p50/p99/max' abort "p99 <= 5 ms"
  row '  aborts that caught a key-down' caught "(most)"
  row '  key-downs begun after an abort' after "0"
  row 'CPU of a core, idle' idle "< 0.5 %"
  row 'CPU of a core, keying the 60 s' busy "(none)"
  row 'the lines that moved' moved "(the key line alone)"
  row '  DTR changes by phase' phases "(the aborts' vary)"
}

echo "The network keyer: both keyers on the same requests (ports $base_port and $((base_port + 1)))"
((ours_built)) || echo "  build/morse-keyer has no --daemon yet: its column is \"not built\""
if run_all; then print_table; else echo "  no keyer started"; fi

[[ ${MK_BENCH_DESKTOP:-1} == 1 && $(id -u) -eq 0 ]] || exit 0
# ---- As an operator's desktop runs it -----------------------------------------
# The whole run again as nobody (RLIMIT_RTPRIO 0) with two busy loops at
# ordinary priority and rtkit granting real time; beside it, what the
# machine gives a real-time thread meanwhile (cyclictest, as in
# bench/keying_lines.sh).
trap 'stop_loads; stop_rtkit; stop_all; keep; rm -rf "$work"' EXIT
echo "== an ordinary user, two busy loops, rtkit granting real time"
if start_rtkit "$work"; then
  start_loads
  cyclictest -m -q -t1 -p 80 -i 1000 -h 20000 -D 400 >"$work/cyclictest" 2>&1 &
  probe=$!
  # Its logs kept apart from root's, in a folder the user may write.
  desktop_keep=
  if [[ -n ${MK_BENCH_KEEP:-} ]]; then
    desktop_keep=$MK_BENCH_KEEP/desktop
    mkdir -p "$desktop_keep" && chown "$desktop_user:$desktop_user" "$desktop_keep"
  fi
  setpriv --reuid=$desktop_user --regid=$desktop_user --clear-groups \
    prlimit --rtprio=0 -- env -u XDG_RUNTIME_DIR -u PULSE_SERVER MK_BENCH_DESKTOP=0 \
    MK_BENCH_AS="nobody, loads, rtkit" MK_BENCH_PORT=$((base_port + 2)) MK_BENCH_KEEP=$desktop_keep \
    bash "$here/bench/network_keyer.sh" "$MK_BUILD_DIR" 2>&1 | grep -v -e '^The network keyer' -e 'no --daemon yet' || true
  end_pids "$probe"
  stop_loads
  read -r p99 max < <(latency_figures "$work/cyclictest")
  printf '  %-38s %s\n' "the machine: real-time wake-up p99 / max" "$p99 / $max ms"
fi
stop_rtkit
