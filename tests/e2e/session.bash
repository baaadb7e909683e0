# SPDX-License-Identifier: GPL-3.0-or-later
# What every end-to-end test starts from, sourced after MK_BUILD_DIR and
# MK_SOURCE_DIR are set. Everything started here is stopped by its PID when
# the test ends, however it ends.
#
# The test itself:
#   begin_test             - a scratch folder $work (removed at the end;
#                            kept under MK_E2E_KEEP if the test failed),
#                            $status 0, and the clean-up at exit
#   at_exit COMMAND        - also run at the end, before the rest is
#                            stopped (newest first)
#   track PID              - a process of the test's own, ended at the end
#   fail MESSAGE           - says what failed and marks $status failed; the
#                            test goes on looking
#   end_test               - what the exit trap runs
#
# Tools: a missing one skips the test (status 77) at once, naming the Debian
# package that brings it, rather than showing up as some later, cryptic
# failure. Every package named here is in scripts/deps.sh's test list.
#   needs TOOL...          - each TOOL must be on the PATH
#   needs_svg_reader       - ImageMagick must be able to read SVG
#
# The window, on a private X server:
#   start_x11 WORKDIR      - starts Xvfb on a free display, exports DISPLAY
#   stop_x11               - ends the program (if any), then Xvfb
#   start_keyer WORKDIR [ARG...] - starts the program with ARGs; sets $keyer
#                          (PID), $keyer_window, and the client area's top
#                          left $client_x $client_y
#   click_client X Y, click_menu X - a click in the client area, on the
#                          menu bar
#   choose_menu_item X N OF - opens the menu at bar x X and clicks its item
#                          N of OF (1 the first); false if it did not open
#   screenshot FILE, pixel FILE X Y, wait_for_colour FILE X Y RRGGBB
#   visible_windows        - how many windows of the program are shown
#   wait_for_windows N [S [P]] - until it shows N: S seconds at most (20 by
#                          default), looking every P tenths of a second (1)
#   wait_for_end           - until it has ended (20 s at most); its status
#                          in $ended_with
#
# The sound, on a private server of the kind MK_SOUND_SERVER names
# (tests/tools/null_sink_server.sh):
#   start_sound_server DIR - the server and its sink; the program started
#                          after it plays there
#   sound_server_at DIR    - the environment of a server DIR will hold,
#                          before it is started
#   record_sink FILE       - records the sink with parecord until
#                          end_recording or the server's end
#   record_timed FILE      - records it with the project's recorder, which
#                          places the recording on the monotonic clock
#                          (FILE.start), until stop_timed_recording
#   decode_recording FILE  - the text multimon-ng reads in a recording
#
# COM1 on a pseudo-terminal:
#   start_pty              - sets $pty_device, held open until the end
#   start_watched_daemon [VAR=VALUE...] - morse-keyer --daemon keying
#                          $pty_device (start_pty first) with the line
#                          watch preloaded, its changes in $lines_log, on
#                          UDP port $daemon_port, its standard error in
#                          $work/daemon.err, the VARs in its environment;
#                          returns once it says where it keys

# Which Debian package brings each tool a test may need.
declare -A tool_package=(
  [Xvfb]=xvfb [xdotool]=xdotool [setxkbmap]=x11-xkb-utils
  [import]=imagemagick [convert]=imagemagick
  [pulseaudio]=pulseaudio [pactl]=pulseaudio-utils [parecord]=pulseaudio-utils
  [pipewire]=pipewire-bin [wireplumber]=wireplumber [pipewire-pulse]=pipewire-pulse
  [dbus-run-session]=dbus-daemon
  [sox]=sox [soxi]=sox [multimon-ng]=multimon-ng
  [dpkg-shlibdeps]=dpkg-dev [file]=file [lintian]=lintian [appstreamcli]=appstream
  [man]=man-db [lexgrog]=man-db [desktop-file-validate]=desktop-file-utils
  [xmllint]=libxml2-utils [iconv]=libc-bin
  [tlf]=tlf [tmux]=tmux [python3]=python3
)

skip() {
  echo "SKIPPED: $*"
  exit 77
}

needs() {
  local tool
  for tool; do
    command -v "$tool" >/dev/null 2>&1 && continue
    [[ -n ${tool_package[$tool]:-} ]] || {
      echo "FAIL: the test needs '$tool', whose Debian package tests/e2e/session.bash does not name"
      exit 1
    }
    skip "this test needs '$tool': install the Debian package ${tool_package[$tool]}" \
      "(scripts/deps.sh test installs it)"
  done
}

# ImageMagick reads SVG through the rsvg-convert delegate; without it the
# read fails with "unable to open image" and a temporary file's name.
needs_svg_reader() {
  needs convert
  local probe
  probe=$(mktemp --suffix=.svg)
  printf '%s\n' '<svg xmlns="http://www.w3.org/2000/svg" width="2" height="2">' \
    '<rect width="2" height="2" fill="#f00"/></svg>' >"$probe"
  if ! convert "$probe" -format '%w' info: >/dev/null 2>&1; then
    rm -f "$probe"
    skip "ImageMagick cannot read SVG: install the Debian package librsvg2-bin" \
      "(its rsvg-convert is ImageMagick's SVG reader; scripts/deps.sh test installs it)"
  fi
  rm -f "$probe"
}

fail() {
  echo "FAIL: $*"
  status=1
}

source "${MK_SOURCE_DIR:?}/tests/tools/null_sink_server.sh"

work=
status=0
exit_steps=()
tracked=()
xvfb_pid=
keyer=
keyer_window=
pty_pid=
pty_device=
timed_recorder=
timed_recording=

begin_test() {
  work=$(mktemp -d)
  chmod 700 "$work"
  # The program reads a settings file at every start: each test's own, empty
  # until the test writes it, so that the machine's (~/.config, /etc) never
  # steers a test.
  export XDG_CONFIG_HOME=$work/config
  mkdir -p "$XDG_CONFIG_HOME/morse-keyer"
  : >"$XDG_CONFIG_HOME/morse-keyer/morse-keyer.conf"
  status=0
  trap end_test EXIT
}

at_exit() { exit_steps=("$1" "${exit_steps[@]}"); }

track() { tracked+=("$1"); }

# Only a child not yet waited for: a PID once reaped may be another's now.
stop_pid() {
  jobs -p | grep -qx "$1" || return 0
  kill "$1" 2>/dev/null || true
  wait "$1" 2>/dev/null || true
}

end_test() {
  local step pid
  for step in "${exit_steps[@]}"; do eval "$step" || true; done
  for pid in "${tracked[@]}"; do stop_pid "$pid"; done
  tracked=()
  end_recording
  stop_timed_recording
  stop_x11
  stop_null_sink_server
  stop_pty
  # MK_E2E_KEEP=DIR keeps a failed test's scratch folder (logs, recordings,
  # screenshots) in DIR/NAME.XXXXXX.
  if [[ -n $work && $status != 0 && -n ${MK_E2E_KEEP:-} ]]; then
    mkdir -p "$MK_E2E_KEEP" &&
      cp -r "$work"/. "$(mktemp -d "$MK_E2E_KEEP/$(basename "$0" .sh).XXXXXX")" &&
      echo "kept in $MK_E2E_KEEP"
  fi
  if [[ -n $work ]]; then rm -rf "$work"; fi
}

# The window -----------------------------------------------------------

stop_x11() {
  if [[ -n $keyer ]]; then stop_pid "$keyer"; fi
  if [[ -n $xvfb_pid ]]; then stop_pid "$xvfb_pid"; fi
  keyer=
  xvfb_pid=
}

start_x11() {
  needs Xvfb xdotool import convert
  local dir=$1 i
  # The server takes the first display no other server holds, and writes
  # its number. The file is emptied here first: a command started in the
  # background opens its redirections in the child, after this shell has
  # gone on, and would leave the number of an earlier server in the same
  # folder to be read. (Its log names each display it found taken, "server
  # already running".)
  : >"$dir/display"
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$dir/display" 2>"$dir/xvfb.log" &
  xvfb_pid=$!
  for i in $(seq 100); do
    [[ -s $dir/display ]] && break
    sleep 0.1
  done
  [[ -s $dir/display ]] || { echo "Xvfb did not start"; cat "$dir/xvfb.log"; return 1; }
  export DISPLAY=":$(head -n1 "$dir/display")"
  # The number can come before the server takes connections. (-noreset:
  # else the server resets when this probe, its only client, leaves.)
  for i in $(seq 50); do
    xdotool getmouselocation >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  echo "Xvfb on $DISPLAY takes no connections"
  cat "$dir/xvfb.log"
  return 1
}

# The window of the program that has the design width (the toolkit also
# keeps windows of its own that are not shown).
main_window_of() {
  local w
  for w in $(xdotool search --onlyvisible --pid "$1" 2>/dev/null); do
    eval "$(xdotool getwindowgeometry --shell "$w")"
    if [[ $WIDTH == 705 ]]; then
      echo "$w"
      return 0
    fi
  done
  return 1
}

start_keyer() {
  local dir=$1 i
  # Unless the caller maps them (KEYER_COM1, KEYER_PULSE_SERVER, and
  # KEYER_PRELOAD for a library to preload), COM1 is no device and there is
  # no sound server. COM1 is never the machine's console, not even through
  # a link.
  local com1=${KEYER_COM1:-/nonexistent/com1}
  if [[ $(readlink -m -- "$com1") == /dev/ttyS* ]]; then
    echo "refused: COM1 would be $com1, the machine's console"
    return 1
  fi
  MORSE_KEYER_COM1=$com1 \
    PULSE_SERVER=${KEYER_PULSE_SERVER:-unix:$dir/no-sound-server} \
    LD_PRELOAD=${KEYER_PRELOAD:-} \
    QT_QPA_PLATFORM=xcb "${MK_BUILD_DIR:?}/morse-keyer" "${@:2}" >"$dir/keyer.log" 2>&1 &
  keyer=$!
  keyer_window=
  for i in $(seq 300); do
    keyer_window=$(main_window_of "$keyer") && break
    kill -0 "$keyer" 2>/dev/null || { echo "the program ended at start"; cat "$dir/keyer.log"; return 1; }
    sleep 0.1
  done
  [[ -n $keyer_window ]] || { echo "no window shown"; return 1; }
  keyer_client_origin
}

keyer_client_origin() {
  eval "$(xdotool getwindowgeometry --shell "$keyer_window")"
  # The client area is the bottom 497 rows; the menu bar is above it.
  client_x=$X
  client_y=$((Y + HEIGHT - 497))
}

click_client() { xdotool mousemove $((client_x + $1)) $((client_y + $2)) click 1; }

# The menu bar lies just above the client area.
click_menu() { xdotool mousemove $((client_x + $1)) $((client_y - 8)) click 1; }

# With the mouse: keys typed before the open menu has taken the keyboard
# go to the window's focused field instead ("Выход" by Up and Return would
# put a line break into the text), and a busy machine leaves that moment
# wide open.
choose_menu_item() { # X N OF
  local before popup w
  before=$(xdotool search --onlyvisible --pid "$keyer" 2>/dev/null)
  click_menu "$1"
  for _ in $(seq 200); do
    for w in $(xdotool search --onlyvisible --pid "$keyer" 2>/dev/null); do
      grep -qx "$w" <<<"$before" || popup=$w
    done
    [[ -n ${popup:-} ]] && break
    sleep 0.1
  done
  [[ -n ${popup:-} ]] || return 1
  # The items are of one height, with no separators.
  local X Y WIDTH HEIGHT SCREEN WINDOW
  eval "$(xdotool getwindowgeometry --shell "$popup")"
  xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT * (2 * $2 - 1) / (2 * $3))) click 1
}

screenshot() { import -window root "$1"; }

pixel() { convert "$1" -format "%[hex:u.p{$2,$3}]" info:; }

# Waits until the client pixel at X Y has colour RRGGBB (the window may
# still be painting); false after about twenty seconds.
wait_for_colour() {
  local file=$1 x=$2 y=$3 want=$4 i
  for i in $(seq 100); do
    screenshot "$file"
    [[ $(pixel "$file" $((client_x + x)) $((client_y + y))) == "$want" ]] && return 0
    sleep 0.1
  done
  return 1
}

visible_windows() { xdotool search --onlyvisible --pid "$keyer" 2>/dev/null | wc -l; }

# A busy machine can take seconds to show a window.
wait_for_windows() {
  local n=$1 seconds=${2:-20} period=${3:-1} i
  for i in $(seq $((seconds * 10 / period))); do
    [[ $(visible_windows) -eq $n ]] && return 0
    sleep "$((period / 10)).$((period % 10))"
  done
  return 1
}

wait_for_end() {
  local i
  for i in $(seq 200); do
    if ! kill -0 "$keyer" 2>/dev/null; then
      ended_with=0
      wait "$keyer" || ended_with=$?
      keyer=
      return 0
    fi
    sleep 0.1
  done
  return 1
}

# The sound ------------------------------------------------------------

sound_server_tools() {
  case ${MK_SOUND_SERVER:-pulse} in
    pipewire*) needs pipewire wireplumber pipewire-pulse dbus-run-session pactl ;;
    *) needs pulseaudio pactl ;;
  esac
}

sound_server_at() {
  sound_server_tools
  export XDG_RUNTIME_DIR=$1 HOME=$1 PULSE_SERVER=unix:$1/pulse/native
  mkdir -p "$1"
  chmod 700 "$1"
}

start_sound_server() {
  sound_server_tools
  start_null_sink_server "$1" || return 1
  KEYER_PULSE_SERVER=$PULSE_SERVER
}

record_sink() {
  needs parecord
  record_null_sink "$1"
}

record_timed() {
  local rt=() i
  if null_sink_rt; then rt=(chrt -f 5); fi
  "${rt[@]}" "$(timed_recorder_tool)" "$1" 2>"$1.log" &
  timed_recorder=$!
  timed_recording=$1
  for i in $(seq 50); do
    if [[ -n $(pactl list short source-outputs 2>/dev/null) ]]; then
      await_sink_settled
      return 0
    fi
    sleep 0.1
  done
  echo "the recorder did not attach to the sound server"
  return 1
}

# The recording is written as the recorder ends; what the recorder says of
# it (cycles it missed, how late they reached it) goes with the test's
# output, so that a failure shows whose hole a hole is.
stop_timed_recording() {
  if [[ -n $timed_recorder ]]; then
    stop_pid "$timed_recorder"
    cat "$timed_recording.log" 2>/dev/null || true
  fi
  timed_recorder=
}

# COM1 -----------------------------------------------------------------

start_pty() {
  coproc PTY { exec "${MK_BUILD_DIR:?}/tests/pty_hold"; }
  pty_pid=$PTY_PID
  read -r pty_device <&"${PTY[0]}"
  [[ -n $pty_device ]] || { echo "no pseudo-terminal"; return 1; }
}

start_watched_daemon() {
  daemon_port=$((20000 + RANDOM % 20000))
  lines_log=$work/lines.log
  : >"$lines_log"
  env MK_LINES_DEVICE="$pty_device" MK_LINES_LOG="$lines_log" \
    LD_PRELOAD="${MK_BUILD_DIR:?}/tests/liblinewatch.so" "$@" \
    "$MK_BUILD_DIR/morse-keyer" --daemon --com1 "$pty_device" --port "$daemon_port" \
    2>"$work/daemon.err" &
  track $!
  local i
  for i in $(seq 50); do
    grep -q 'ключ на' "$work/daemon.err" && return 0
    sleep 0.1
  done
}

stop_pty() {
  if [[ -n $pty_pid ]]; then stop_pid "$pty_pid"; fi
  pty_pid=
  pty_device=
}
