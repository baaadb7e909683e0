# SPDX-License-Identifier: GPL-3.0-or-later
# An operator's desktop around a benchmark run as an ordinary user, for the
# benchmarks to source (as root):
#   start_loads / stop_loads     - two busy loops at ordinary priority
#   start_rtkit DIR / stop_rtkit - a system bus, polkitd with a rule that
#                                  grants every user rtkit's real time, and
#                                  rtkit-daemon, as a desktop has them; a
#                                  bus or daemon already there is used as
#                                  it is, and only what was started here is
#                                  ended (by PID) or removed
#   latency_figures FILE         - cyclictest's histogram as "p99 max" (ms)
#   end_pids PID...              - ends those children and waits for them
# desktop_user is the ordinary user's id (nobody: RLIMIT_RTPRIO 0, as every
# stock desktop's user).
desktop_user=65534
rt_rule=/etc/polkit-1/rules.d/49-morse-keyer-bench.rules
rt_pids=()
load_pids=()
rt_bus_ours=

end_pids() { # PID...
  local p
  for p in "$@"; do kill "$p" 2>/dev/null || true; done
  for p in "$@"; do wait "$p" 2>/dev/null || true; done
}

stop_loads() {
  end_pids "${load_pids[@]}"
  load_pids=()
}

start_loads() {
  local i
  for i in 1 2; do
    bash -c 'while :; do :; done' &
    load_pids+=($!)
  done
}

on_system_bus() { # NAME
  dbus-send --system --print-reply --dest=org.freedesktop.DBus / org.freedesktop.DBus.ListNames \
    2>/dev/null | grep -q "\"$1\""
}

wait_for_name() { # NAME
  local i
  for i in $(seq 100); do
    on_system_bus "$1" && return 0
    sleep 0.1
  done
  echo "$1 did not come on the system bus"
  return 1
}

stop_rtkit() {
  end_pids "${rt_pids[@]}"
  rt_pids=()
  rm -f "$rt_rule"
  # The bus leaves its socket behind; only ours is removed.
  if [[ -n $rt_bus_ours ]]; then rm -f /run/dbus/system_bus_socket; fi
  rt_bus_ours=
}

# A bus already there (a desktop's, another bench's) is used as it is;
# polkitd and rtkit-daemon likewise.
start_rtkit() { # DIR
  local dir=$1
  if ! dbus-send --system --print-reply --dest=org.freedesktop.DBus / \
    org.freedesktop.DBus.GetId >/dev/null 2>&1; then
    mkdir -p /run/dbus
    rm -f /run/dbus/system_bus_socket
    dbus-daemon --system --nofork --nopidfile 2>"$dir/bus.log" &
    rt_pids+=($!)
    rt_bus_ours=1
    wait_for_name org.freedesktop.DBus || return 1
  fi
  cat >"$rt_rule" <<'RULE'
// Written and removed by morse-keyer's benchmarks: every user
// may have rtkit's real time, as a desktop session's user may.
polkit.addRule(function (action, subject) {
    if (action.id.indexOf("org.freedesktop.RealtimeKit1.") == 0) return polkit.Result.YES;
});
RULE
  if ! on_system_bus org.freedesktop.PolicyKit1; then
    /usr/lib/polkit-1/polkitd --no-debug >"$dir/polkitd.log" 2>&1 &
    rt_pids+=($!)
    wait_for_name org.freedesktop.PolicyKit1 || return 1
  fi
  if ! on_system_bus org.freedesktop.RealtimeKit1; then
    # It sets its own file-size limit to zero: its output must be a pipe.
    /usr/libexec/rtkit-daemon --stderr 2> >(cat >"$dir/rtkit.log") >/dev/null &
    rt_pids+=($!)
    wait_for_name org.freedesktop.RealtimeKit1 || return 1
  fi
}

# cyclictest's histogram (one line per microsecond of wake-up latency) as
# "p99 max" in ms.
latency_figures() { # FILE
  awk '/^[0-9]+ +[0-9]+/ { n[$1 + 0] = $2; total += $2 }
       /^# Max Latencies/ { max = $4 }
       /^# Histogram Overflows/ { over = $4 }
       END {
         total += over
         for (us = 0; us in n || us < 100000; us++) {
           seen += n[us]
           if (seen >= 0.99 * total) break
         }
         printf "%.3f %.3f\n", us / 1000, max / 1000
       }' "$1"
}
