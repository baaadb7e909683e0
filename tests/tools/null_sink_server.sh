# SPDX-License-Identifier: GPL-3.0-or-later
# A private sound server with one null sink, for the audio tests and the
# benchmark. Source this file, then:
#   start_null_sink_server DIR [KIND]
#                                # server state under DIR; exports its
#                                # environment. KIND (default
#                                # $MK_SOUND_SERVER, else "pulse"):
#                                #   pulse            PulseAudio, a sink
#                                #                    that never rewinds,
#                                #                    48 kHz mono float
#                                #   pulse-rewinding  PulseAudio, a sink as
#                                #                    a card's: it rewinds,
#                                #                    the server's default
#                                #                    44.1 kHz stereo
#                                #   pulse-rewinding-48k
#                                #                    the same at 48 kHz
#   pipewire[-N]     PipeWire with
#                                #                    pipewire-pulse and
#                                #                    WirePlumber, the graph
#                                #                    at N frames a cycle
#                                #                    (1024 by default)
#   card+PPM, card-PPM
#                                #                    PulseAudio, a sink
#                                #                    that plays into a card
#                                #                    whose clock runs PPM
#                                #                    parts per million fast
#                                #                    or slow (pipe_card, of
#                                #                    $MK_BUILD_DIR): the
#                                #                    card records what it
#                                #                    plays, placed exactly,
#                                #                    in DIR/card.raw (see
#                                #                    pipe_card for its
#                                #                    .start and .rate);
#                                #                    it holds 32 KiB, 171 ms
#   card44+PPM, card44-PPM       the same card at 44.1 kHz stereo (93 ms)
#   card...@KIB                  the card holding KIB KiB (a power of two,
#                                # 4 to 1024): card+200@64 holds 341 ms, a
#                                # sink of large latency
#   stop_null_sink_server        # ends the server it started, by PID, and
#                                # waits for a recording to end with it
#   record_null_sink FILE        # records the sink into FILE (mono 32-bit
#                                # float at 48 kHz) until the server goes or
#                                # the recording is ended
#   timed_recorder_tool          # the recorder that places the sink's
#                                # frames on the monotonic clock on this
#                                # server: sink_record, or on PipeWire its
#                                # own pw_sink_record where it is built
#   await_sink_settled           # until the sink plays at the recorder's
#                                # short latency (call once it records)
#   end_recording                # ends the recording (if any), by its PID,
#                                # once it has written all it has
#   decode_recording FILE        # the text multimon-ng reads in a recording
#   server_xruns                 # for tone_analyse: "--xruns LOG" where the
#                                # graph runs in the server (PipeWire), whose
#                                # log names the cycles it did not finish in
#                                # time; nothing on PulseAudio
#   server_onset_limit           # for tone_analyse: "--onset-limit MS" where
#                                # the server tells where its card is only in
#                                # whole cycles (PipeWire); nothing elsewhere
# The sink is "keyer" and the server's default; its monitor "keyer.monitor"
# hears what is played. NULL_SINK_SERVER_PID is the process that plays the
# sink (the one to stop to stall the sound); NULL_SINK_SERVER_PIDS every
# process of the server; with a card, NULL_SINK_CARD_PID is the card and
# NULL_SINK_CARD_RECORDING what it played. Where allowed, the PulseAudio server and the
# recorder run with real-time priority, as the tone's own audio thread
# does, so that a busy machine does not starve them into gaps in the sound;
# PipeWire raises its own graph as it does on a desktop.

null_sink_rt() { chrt -f 1 true 2>/dev/null; }

start_null_sink_server() {
  local dir=$1 kind=${2:-${MK_SOUND_SERVER:-pulse}}
  mkdir -p "$dir"
  chmod 700 "$dir"
  export XDG_RUNTIME_DIR=$dir HOME=$dir PULSE_SERVER=unix:$dir/pulse/native
  unset DBUS_SESSION_BUS_ADDRESS PULSE_SINK PULSE_SOURCE
  NULL_SINK_SERVER_KIND=$kind
  NULL_SINK_SERVER_DIR=$dir
  case $kind in
    pulse) start_pulseaudio "$dir" "rate=48000 channels=1 format=float32le norewinds=1" ;;
    pulse-rewinding) start_pulseaudio "$dir" "" ;;
    pulse-rewinding-48k) start_pulseaudio "$dir" "rate=48000" ;;
    card[+-][0-9]*) start_pulse_card "$dir" "${kind#card}" 48000 1 ;;
    card44[+-][0-9]*) start_pulse_card "$dir" "${kind#card44}" 44100 2 ;;
    pipewire) start_pipewire "$dir" 1024 ;;
    pipewire-[0-9]*) start_pipewire "$dir" "${kind#pipewire-}" ;;
    *)
      echo "unknown sound server \"$kind\"" >&2
      return 1
      ;;
  esac
}

# Waits until the server answers, or its first process is gone.
await_sound_server() {
  local i
  for i in $(seq 100); do
    if pactl info >/dev/null 2>&1; then return 0; fi
    if ! kill -0 "$NULL_SINK_SERVER_PID" 2>/dev/null; then return 1; fi
    sleep 0.1
  done
  return 1
}

start_pulseaudio() {
  local dir=$1 sink_options=$2 sink=${3:-module-null-sink}
  local as_root=()
  if [[ $(id -u) -eq 0 ]]; then as_root=(--system=no --disallow-exit); fi
  pulseaudio -n --daemonize=no --exit-idle-time=-1 "${as_root[@]}" \
    -L module-native-protocol-unix \
    -L "$sink sink_name=keyer $sink_options" \
    >"$dir/pulseaudio.log" 2>&1 &
  NULL_SINK_SERVER_PID=$!
  NULL_SINK_SERVER_PIDS=$NULL_SINK_SERVER_PID
  if await_sound_server; then
    # Only now: the server resets its own priority as it starts. Its main
    # thread, which takes in what clients write, is raised too: held up
    # while its sink thread runs on, it would cut the start off a tone.
    if null_sink_rt; then chrt -a -f -p 5 "$NULL_SINK_SERVER_PID" >/dev/null 2>&1 || true; fi
    return 0
  fi
  echo "PulseAudio did not start:" >&2
  cat "$dir/pulseaudio.log" >&2
  stop_null_sink_server
  return 1
}

# A card of its own clock: the server's pipe sink writes as fast as the pipe
# drains, so the card that drains it sets the pace, as a card's converter
# does under a sink's timer scheduling. The sink keeps its pipe full, and
# reports what it holds as its latency: what a card's buffer holds under a
# desktop's server (PulseAudio gives a card about half of the 300 ms our
# stream asks for in all) is 32 KiB, 171 ms at 48 kHz mono, 93 ms at
# 44.1 kHz stereo. The kernel's own 64 KiB pipe (341 ms at 48 kHz mono) is a
# sink of large latency: "@64".
start_pulse_card() {
  local dir=$1 ppm=${2%@*} rate=$3 channels=$4 kib=32
  if [[ $2 == *@* ]]; then kib=${2#*@}; fi
  local card=${MK_BUILD_DIR:?}/tests/pipe_card
  start_pulseaudio "$dir" \
    "file=$dir/card rate=$rate channels=$channels format=float32le use_system_clock_for_timing=no" \
    module-pipe-sink || return 1
  local rt=()
  if null_sink_rt; then rt=(chrt -f 10); fi
  "${rt[@]}" "$card" "$dir/card" "$ppm" "$dir/card.raw" "$rate" "$channels" $((kib * 1024)) \
    2>"$dir/card.log" &
  NULL_SINK_CARD_PID=$!
  NULL_SINK_CARD_RECORDING=$dir/card.raw
}

# PipeWire as a desktop runs it: the graph, the session manager and the
# PulseAudio protocol server, on a session bus of their own; the sink is
# made through the protocol, as a user's pactl would. Every cycle of the
# graph is QUANTUM frames long (a desktop's is 1024 unless a client asks
# for less; a Bluetooth headset's output takes about 8192).
start_pipewire() {
  local dir=$1 quantum=$2 tool
  for tool in pipewire:pipewire-bin wireplumber:wireplumber pipewire-pulse:pipewire-pulse \
    dbus-run-session:dbus-daemon; do
    if ! command -v "${tool%%:*}" >/dev/null; then
      echo "PipeWire needs ${tool%%:*}: install the Debian package ${tool#*:}" \
        "(scripts/deps.sh test installs it)" >&2
      return 1
    fi
  done
  local conf=$dir/config/pipewire/pipewire.conf.d
  mkdir -p "$conf"
  printf '%s\n' 'context.properties = {' \
    "  default.clock.quantum = $quantum" \
    "  default.clock.min-quantum = $quantum" \
    "  default.clock.max-quantum = $quantum" \
    "  default.clock.quantum-limit = $((quantum > 8192 ? quantum : 8192))" \
    '}' >"$conf/quantum.conf"
  rm -f "$dir/pids"
  # The bus ends with the last of the three.
  XDG_CONFIG_HOME=$dir/config XDG_STATE_HOME=$dir/state \
    dbus-run-session -- bash -c '
      # Its nodes at debug level: a cycle of the graph not finished in time
      # (an xrun) is logged, stamped, as it happens (server_xruns).
      PIPEWIRE_DEBUG=pw.node:4 pipewire >"$1/pipewire.log" 2>&1 & graph=$!
      # The other two give up at once on a graph not yet there (a busy
      # machine starting several servers at a time is slow to).
      for _ in $(seq 100); do [[ -S $XDG_RUNTIME_DIR/pipewire-0 ]] && break; sleep 0.05; done
      wireplumber >"$1/wireplumber.log" 2>&1 & manager=$!
      pipewire-pulse >"$1/pipewire-pulse.log" 2>&1 & protocol=$!
      echo "$graph $manager $protocol" >"$1/pids.part"
      mv "$1/pids.part" "$1/pids"
      wait' bus "$dir" >"$dir/dbus.log" 2>&1 &
  NULL_SINK_SERVER_BUS_PID=$!
  local i
  for i in $(seq 100); do
    [[ -f $dir/pids ]] && break
    sleep 0.1
  done
  read -r NULL_SINK_SERVER_PIDS <"$dir/pids" 2>/dev/null || NULL_SINK_SERVER_PIDS=
  NULL_SINK_SERVER_PID=${NULL_SINK_SERVER_PIDS%% *}
  # The protocol server answers before it can make a sink: it refuses until
  # the graph is ready.
  local made=
  if [[ -n $NULL_SINK_SERVER_PID ]] && await_sound_server; then
    for i in $(seq 50); do
      if pactl load-module module-null-sink sink_name=keyer rate=48000 channels=1 \
        format=float32le >/dev/null 2>&1; then
        made=yes
        break
      fi
      sleep 0.1
    done
  fi
  # The default sink is kept in the session manager's metadata: until
  # WirePlumber has made it (slow on a busy machine), the protocol server
  # refuses with "Not supported".
  local default=
  if [[ -n $made ]]; then
    for i in $(seq 50); do
      if pactl set-default-sink keyer 2>/dev/null; then
        default=yes
        break
      fi
      sleep 0.1
    done
  fi
  if [[ -n $default ]]; then
    for i in $(seq 50); do
      if pactl list short sources 2>/dev/null | grep -q 'keyer\.monitor'; then
        # PipeWire raises its graph's threads itself; the main threads,
        # which take in what clients write, are raised here as they are in
        # the PulseAudio server (only the main threads: -a would lower the
        # graph's).
        if null_sink_rt; then
          local pid
          for pid in $NULL_SINK_SERVER_PIDS; do chrt -f -p 5 "$pid" >/dev/null 2>&1 || true; done
        fi
        return 0
      fi
      sleep 0.1
    done
  fi
  echo "PipeWire did not start:" >&2
  cat "$dir"/pipewire*.log "$dir/wireplumber.log" "$dir/dbus.log" >&2 2>/dev/null
  # Whatever of it did start goes, so that a caller that gives up leaves
  # nothing behind.
  stop_null_sink_server
  return 1
}

stop_null_sink_server() {
  # The card first, so that its recording ends with the server still
  # playing into it.
  if [[ -n ${NULL_SINK_CARD_PID:-} ]]; then
    kill "$NULL_SINK_CARD_PID" 2>/dev/null || true
    wait "$NULL_SINK_CARD_PID" 2>/dev/null || true
    NULL_SINK_CARD_PID=
  fi
  NULL_SINK_CARD_RECORDING=
  if [[ -n ${NULL_SINK_SERVER_PIDS:-} ]]; then
    local pid
    for pid in $NULL_SINK_SERVER_PIDS; do
      kill -CONT "$pid" 2>/dev/null || true
      kill "$pid" 2>/dev/null || true
    done
    # A PulseAudio server is this shell's child; PipeWire's are the bus's.
    if [[ -n ${NULL_SINK_SERVER_BUS_PID:-} ]]; then
      wait "$NULL_SINK_SERVER_BUS_PID" 2>/dev/null || true
    else
      wait "$NULL_SINK_SERVER_PID" 2>/dev/null || true
    fi
  fi
  NULL_SINK_SERVER_PID=
  NULL_SINK_SERVER_PIDS=
  NULL_SINK_SERVER_BUS_PID=
  if [[ -n ${RECORDER_PID:-} ]]; then
    wait "$RECORDER_PID" 2>/dev/null || true
    RECORDER_PID=
  fi
}

record_null_sink() {
  local rt=() latency=50
  if null_sink_rt; then rt=(chrt -f 5); fi
  # Short reads: PipeWire's server hands on a recording only as each read
  # fills, and what has not come when the recording is ended is lost. A
  # rewinding sink renders as far ahead as its shortest reader asks, and
  # when a new stream joins, renders that stretch again with it; its
  # monitor cannot take back what it handed on already, so the new
  # stream's first milliseconds never reach a recording (with reads of
  # 50 ms, 25 to 50 ms of each event sound; of 5 ms, up to 5 ms).
  if [[ ${NULL_SINK_SERVER_KIND:-} == pulse-rewinding* ]]; then latency=5; fi
  "${rt[@]}" parecord --raw --format=float32le --rate=48000 --channels=1 --latency-msec=$latency \
    -d keyer.monitor "$1" &
  RECORDER_PID=$!
  await_sink_settled
}

server_xruns() {
  if [[ ${NULL_SINK_SERVER_KIND:-} == pipewire* && -n ${NULL_SINK_SERVER_DIR:-} ]]; then
    echo "--xruns $NULL_SINK_SERVER_DIR/pipewire.log"
  fi
}

# pipewire-pulse counts the card's frames in whole cycles (21.3 ms at 1024
# frames) and stamps its reports when it answers, so the keyer's clock of
# it scatters by a millisecond or so on a busy machine where PulseAudio's
# stays within a tenth: 3 ms still fails a tone moved by a cycle, or by
# half of one at the shortest cycle a desktop runs (256 frames).
server_onset_limit() {
  if [[ ${NULL_SINK_SERVER_KIND:-} == pipewire* ]]; then echo "--onset-limit 3"; fi
}

# PipeWire's own recorder places each cycle by the graph's clock, where the
# PulseAudio protocol's has only the moments its reads arrive.
timed_recorder_tool() {
  local tools=${MK_BUILD_DIR:?}/tests
  if [[ ${NULL_SINK_SERVER_KIND:-} == pipewire* && -x $tools/pw_sink_record ]]; then
    echo "$tools/pw_sink_record"
  else
    echo "$tools/sink_record"
  fi
}

# A sink that had no one to play for holds up to 2 s of silence, and takes
# the short latency a recorder asks for only once that has played out: a
# stream opened before would wait that long to be heard. A desktop's sink
# where something plays already is the case measured here.
await_sink_settled() {
  local i usec
  # A card's sink always holds its pipe's worth.
  if [[ -n ${NULL_SINK_CARD_PID:-} ]]; then return 0; fi
  for i in $(seq 50); do
    usec=$(pactl list sinks 2>/dev/null | sed -n 's/^[[:space:]]*Latency: \([0-9]*\) usec.*/\1/p' | head -n1)
    if [[ -n $usec ]] && ((usec < 100000)); then return 0; fi
    sleep 0.1
  done
  echo "the sink still holds ${usec:-?} us of sound" >&2
}

end_recording() {
  if [[ -n ${RECORDER_PID:-} ]]; then
    kill "$RECORDER_PID" 2>/dev/null || true
    wait "$RECORDER_PID" 2>/dev/null || true
    RECORDER_PID=
  fi
}

# The text an independent decoder (multimon-ng) reads in a recording of the
# sink; a second of silence after it lets the decoder finish the last letter.
decode_recording() {
  sox -t raw -e floating-point -b 32 -r 48000 -c 1 "$1" -t raw -e signed -b 16 -r 22050 - pad 0 1 |
    multimon-ng -q -c -a MORSE_CW -t raw - | tr -s ' \n' ' ' | sed 's/^ //; s/ $//'
}
