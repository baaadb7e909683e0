# Shared by the window's end-to-end tests: a private X server, the real
# program on it, screenshots and pixel colours. Everything started here is
# stopped by its PID on exit.
#   start_x11 WORKDIR      - starts Xvfb on a free display, exports DISPLAY
#   start_keyer WORKDIR [ARG...] - starts the program with ARGs; sets $keyer
#                          (PID), $keyer_window
#   keyer_client_origin    - sets $client_x $client_y: the client area's top left
#   screenshot FILE        - the whole screen as PNG
#   pixel FILE X Y         - RRGGBB at a screen position
#   visible_windows        - how many windows of the program are shown
#   wait_for_windows N [S [P]] - until it shows N: S seconds at most (20 by
#                          default), looking every P tenths of a second (1)
#   wait_for_end           - until it has ended (20 s at most); its status
#                          in $ended_with

source "${MK_SOURCE_DIR:?}/tests/e2e/requires.bash"
needs Xvfb xvfb
needs xdotool xdotool
needs import imagemagick
needs convert imagemagick

xvfb_pid=
keyer=
keyer_window=

stop_x11() {
  if [[ -n $keyer ]]; then kill "$keyer" 2>/dev/null || true; wait "$keyer" 2>/dev/null || true; fi
  if [[ -n $xvfb_pid ]]; then kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; fi
  keyer=
  xvfb_pid=
}

start_x11() {
  local work=$1
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$work/display" 2>"$work/xvfb.log" &
  xvfb_pid=$!
  local i
  for i in $(seq 100); do
    [[ -s $work/display ]] && break
    sleep 0.1
  done
  [[ -s $work/display ]] || { echo "Xvfb did not start"; cat "$work/xvfb.log"; return 1; }
  export DISPLAY=":$(head -n1 "$work/display")"
  # The number can come before the server takes connections. (-noreset:
  # else the server resets when this probe, its only client, leaves.)
  for i in $(seq 50); do
    xdotool getmouselocation >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  echo "Xvfb on $DISPLAY takes no connections"
  cat "$work/xvfb.log"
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
  local work=$1
  # Unless the caller maps them (KEYER_COM1, KEYER_PULSE_SERVER, and
  # KEYER_PRELOAD for a library to preload), COM1 is no device and there is
  # no sound server.
  MORSE_KEYER_COM1=${KEYER_COM1:-/nonexistent/com1} \
    PULSE_SERVER=${KEYER_PULSE_SERVER:-unix:$work/no-sound-server} \
    LD_PRELOAD=${KEYER_PRELOAD:-} \
    QT_QPA_PLATFORM=xcb "${MK_BUILD_DIR:?}/morse-keyer" "${@:2}" >"$work/keyer.log" 2>&1 &
  keyer=$!
  local i
  for i in $(seq 300); do
    keyer_window=$(main_window_of "$keyer") && break
    kill -0 "$keyer" 2>/dev/null || { echo "the program ended at start"; cat "$work/keyer.log"; return 1; }
    sleep 0.1
  done
  [[ -n $keyer_window ]] || { echo "no window shown"; return 1; }
}

keyer_client_origin() {
  eval "$(xdotool getwindowgeometry --shell "$keyer_window")"
  # The client area is the bottom 497 rows; the menu bar is above it.
  client_x=$X
  client_y=$((Y + HEIGHT - 497))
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
