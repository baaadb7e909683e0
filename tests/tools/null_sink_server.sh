# A private PulseAudio server with one null sink, for the audio tests and
# the benchmark. Source this file, then:
#   start_null_sink_server DIR   # server state under DIR; exports its environment
#   stop_null_sink_server        # ends the server it started, by PID, and
#                                # waits for a recording to end with it
#   record_null_sink FILE        # records the sink into FILE (mono 32-bit
#                                # float at 48 kHz) until the server goes or
#                                # the recording is ended
#   end_recording                # ends the recording (if any), by its PID,
#                                # once it has written all it has
#   decode_recording FILE        # the text multimon-ng reads in a recording
# The sink is "keyer"; its monitor "keyer.monitor" hears what is played.
# Where allowed, the server and the recorder run with real-time priority,
# as the tone's own audio thread does, so that a busy machine does not
# starve them into gaps in the sound.

null_sink_rt() { chrt -f 1 true 2>/dev/null; }

start_null_sink_server() {
  local dir=$1
  mkdir -p "$dir"
  chmod 700 "$dir"
  export XDG_RUNTIME_DIR=$dir HOME=$dir PULSE_SERVER=unix:$dir/pulse/native
  unset DBUS_SESSION_BUS_ADDRESS PULSE_SINK PULSE_SOURCE
  local as_root=()
  if [[ $(id -u) -eq 0 ]]; then as_root=(--system=no --disallow-exit); fi
  # The sink never rewinds: what reaches it is exactly what was written.
  pulseaudio -n --daemonize=no --exit-idle-time=-1 "${as_root[@]}" \
    -L module-native-protocol-unix \
    -L "module-null-sink sink_name=keyer rate=48000 channels=1 format=float32le norewinds=1" \
    >"$dir/pulseaudio.log" 2>&1 &
  NULL_SINK_SERVER_PID=$!
  local i
  for i in $(seq 100); do
    if pactl info >/dev/null 2>&1; then
      # Only now: the server resets its own priority as it starts. Its main
      # thread, which takes in what clients write, is raised too: held up
      # while its sink thread runs on, it would cut the start off a tone.
      if null_sink_rt; then chrt -a -f -p 5 "$NULL_SINK_SERVER_PID" >/dev/null 2>&1 || true; fi
      return 0
    fi
    if ! kill -0 "$NULL_SINK_SERVER_PID" 2>/dev/null; then break; fi
    sleep 0.1
  done
  echo "PulseAudio did not start:" >&2
  cat "$dir/pulseaudio.log" >&2
  return 1
}

stop_null_sink_server() {
  if [[ -n ${NULL_SINK_SERVER_PID:-} ]]; then
    kill "$NULL_SINK_SERVER_PID" 2>/dev/null || true
    wait "$NULL_SINK_SERVER_PID" 2>/dev/null || true
    NULL_SINK_SERVER_PID=
  fi
  if [[ -n ${RECORDER_PID:-} ]]; then
    wait "$RECORDER_PID" 2>/dev/null || true
    RECORDER_PID=
  fi
}

record_null_sink() {
  local rt=()
  if null_sink_rt; then rt=(chrt -f 5); fi
  "${rt[@]}" parecord --raw --format=float32le --rate=48000 --channels=1 -d keyer.monitor "$1" &
  RECORDER_PID=$!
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
