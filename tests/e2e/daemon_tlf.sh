#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A real logging program keys through morse-keyer --daemon, configured as
# for cwdaemon and nothing else: Debian's tlf (a contest logger on a
# terminal), in a tmux of the test's own, its network keyer on the
# daemon's port, its function keys pressed as an operator presses them.
# What is keyed on COM1's DTR is decoded by a table of its own below:
# - its start (speed 48 wpm, PTT lead-in 20 ms), the CQ with the PTT on
#   RTS around it;
# - PgUp (its speed request), the exchange with the macro's own
#   "++" and "--" inside it;
# - Cyrillic macros, capitals and small letters, as tlf sends them (UTF-8);
# - Escape (its abort) in the middle of a macro, and its tune (Alt-T)
#   ended by a key.
set -euo pipefail
build=${MK_BUILD_DIR:?}
source "${MK_SOURCE_DIR:?}/tests/e2e/session.bash"
needs tlf tmux python3
begin_test
source "$MK_SOURCE_DIR/tests/e2e/daemon_session.bash"

start_daemon || { fail "the daemon did not start"; exit 1; }

# The operator's settings: the network keyer, its host and port, the
# station; the macros in a contest's rules of its own (a contest's rules
# take the function keys over from logcfg.dat).
station=$work/tlf
mkdir -p "$station/rules"
cat >"$station/logcfg.dat" <<EOF
RULES=mk
CALL=UA3ABC
NETKEYER
NETKEYERHOST=127.0.0.1
NETKEYERPORT=$port
CWSPEED=48
WEIGHT=0
TXDELAY=20
CWTONE=800
EOF
cat >"$station/rules/mk" <<'EOF'
CONTEST=mk
LOGFILE=mk.log
F1=CQ %
F3=@ ++5NN--#
F4=TU
F5=ВСЕМ ПРИЕМ
F6=жду
F7=PARIS PARIS PARIS PARIS
EOF

tmux_at=$work/tmux.socket
at_exit "tmux -S '$tmux_at' kill-server 2>/dev/null"
screen() { tmux -S "$tmux_at" capture-pane -p -t tlf; }
press() { tmux -S "$tmux_at" send-keys -t tlf "$@"; }
mono_ns() { python3 -c 'import time; print(time.monotonic_ns())'; }
# ESCDELAY: the Escape key is told from a key's escape sequence within
# 25 ms, not curses' second.
HOME=$station TERM=xterm ESCDELAY=25 tmux -S "$tmux_at" new-session -d -s tlf -x 100 -y 30 -c "$station" \
  "tlf -n -r 2>$work/tlf.err"
# Its start shows what it read; a first log file is said, and waits for a key.
for _ in $(seq 200); do
  page=$(screen 2>/dev/null || true)
  [[ $page == *"== mk =="* ]] && break
  [[ $page == *"Press any key"* ]] && press Space
  sleep 0.1
done
[[ $(screen) == *"== mk =="* ]] || { fail "tlf did not come to its log screen: $(screen)"; exit 1; }

# Until the lines have stood still for 0.4 s.
wait_keyed() {
  local before
  for _ in $(seq 150); do
    before=$(wc -l <"$log")
    sleep 0.4
    [[ $(wc -l <"$log") == "$before" ]] && return 0
  done
}
# The codes keyed on DTR after FROM, read against the text's own shortest
# key-down (a dot): a key-down of twice that or more a dash; a gap of
# twice that a character's end, of five a word's (" / ").
codes() {
  states "$1" 2 | awk 'BEGIN { n = 0 } $2 != "end" { s[n] = $1; l[n++] = $2; if ($1 == 1 && (!dot || $2 < dot)) dot = $2 }
    END { for (i = 0; i < n; i++)
      if (s[i] == 1) printf "%s", l[i] < 2 * dot ? "." : "-"
      else if (i > 0) printf "%s", l[i] < 2 * dot ? "" : l[i] < 5 * dot ? " " : " / " }'
}
# The dots' lengths (ms) in the codes keyed after FROM: the shortest, the longest.
dots() {
  states "$1" 2 | awk 'BEGIN { n = 0 } $1 == 1 && $2 != "end" { k[n++] = $2; if (!m || $2 < m) m = $2 }
    END { for (i = 0; i < n; i++) if (k[i] < 2 * m && k[i] > x) x = k[i]; printf "%.2f %.2f", m, x }'
}
# International code and the Russian letters, written out here rather than
# read from the program.
latin="A .- B -... C -.-. D -.. E . F ..-. G --. H .... I .. J .--- K -.- L .-.. M -- N -. O --- P .--. Q --.- R .-. S ... T - U ..- V ...- W .-- X -..- Y -.-- Z --.. 0 ----- 1 .---- 2 ..--- 3 ...-- 4 ....- 5 ..... 6 -.... 7 --... 8 ---.. 9 ----."
russian="А .- Б -... В .-- Г --. Д -.. Е . Ж ...- З --.. И .. Й .--- К -.- Л .-.. М -- Н -. О --- П .--. Р .-. С ... Т - У ..- Ф ..-. Х .... Ц -.-. Ч ---. Ш ---- Щ --.- Ы -.-- Ь -..- Э ..-.. Ю ..-- Я .-.-"
decode() {
  awk -v table="$1" 'BEGIN { n = split(table, t, " "); for (i = 1; i < n; i += 2) letter[t[i + 1]] = t[i] }
    { for (i = 1; i <= NF; i++) printf "%s", ($i == "/" ? " " : ($i in letter ? letter[$i] : "?")) }'
}
# A dot's length at WPM: 1200/WPM ms, within 0.4 ms, which tells each
# speed the macros set from the next (48 and 50 wpm are 1 ms apart) and
# leaves a loaded machine's late wake-ups to the benchmark's figures.
dot_of() { awk -v d="$1" -v w="$2" 'BEGIN { exit !(d >= 1200 / w - 0.4 && d <= 1200 / w + 0.4) }'; }

echo "== F1, the CQ, with the PTT on RTS"
from=$(mark)
press F1
wait_keyed
got=$(codes "${from:-0}")
read -r short long <<<"$(dots "${from:-0}")"
echo "keyed: $(decode "$latin" <<<"$got") ($got), dots $short to $long ms"
[[ $(decode "$latin" <<<"$got") == "CQ UA3ABC" ]] || fail "F1 keyed «$got»"
dot_of "$short" 48 && dot_of "$long" 48 || fail "F1's dots $short to $long ms, not 48 wpm's"
# RTS's rises and its last fall, DTR's first rise and last fall.
ptt=$(awk -v from="${from:-0}" '$1 > from {
    if ($2 != dtr) { if ($2 == 1 && !down) down = $1; if ($2 == 0) up = $1 }
    if ($3 != rts) { if ($3 == 1) { rises++; if (!raised) raised = $1 } else fell = $1 } }
  { dtr = $2; rts = $3 }
  END { printf "%.1f %.1f %d", (down - raised) / 1e6, (fell - up) / 1e6, rises }' "$log")
read -r lead tail rises <<<"$ptt"
echo "RTS up $lead ms before the first key-down, down $tail ms after the last key-up, raised $rises time(s)"
awk -v l="$lead" -v t="$tail" -v r="$rises" 'BEGIN { exit !(l >= 19.5 && l <= 21 && t >= 199.5 && t <= 201 && r == 1) }' ||
  fail "the PTT around F1: up $lead ms before, down $tail ms after, raised $rises times"

echo "== PgUp, then F4"
press PgUp
sleep 0.3
from=$(mark)
press F4
wait_keyed
got=$(codes "${from:-0}")
read -r short long <<<"$(dots "${from:-0}")"
echo "keyed: $(decode "$latin" <<<"$got"), dots $short to $long ms"
[[ $(decode "$latin" <<<"$got") == "TU" ]] || fail "F4 keyed «$got»"
dot_of "$short" 50 && dot_of "$long" 50 || fail "after PgUp the dots are $short to $long ms, not 50 wpm's"

echo "== the exchange, \"++\" and \"--\" in its macro"
press D L 1 A B C
sleep 0.2
from=$(mark)
press F3
wait_keyed
got=$(codes "${from:-0}")
read -r short long <<<"$(dots "${from:-0}")"
echo "keyed: $(decode "$latin" <<<"$got"), dots $short to $long ms"
[[ $(decode "$latin" <<<"$got") == "DL1ABC 5NN001" ]] || fail "F3 keyed «$got»"
# The report at 54 wpm, the rest at 50.
dot_of "$short" 54 && dot_of "$long" 50 || fail "F3's dots $short to $long ms, not 54 and 50 wpm's"
press Escape
sleep 0.2

echo "== Cyrillic macros"
for case in "F5|ВСЕМ ПРИЕМ" "F6|ЖДУ"; do
  IFS='|' read -r key want <<<"$case"
  from=$(mark)
  press "$key"
  wait_keyed
  got=$(codes "${from:-0}")
  echo "$key keyed: $(decode "$russian" <<<"$got") ($got)"
  [[ $(decode "$russian" <<<"$got") == "$want" ]] || fail "$key keyed «$got», not $want"
done

echo "== Escape in the middle of a macro"
from=$(mark)
press F7
sleep 1
escape_at=$(mono_ns)
press Escape
wait_keyed
# The key line's last change; the PTT falls its tail after it.
last=$(awk -v from="${from:-0}" '$1 > from && $2 != dtr { t = $1 } { dtr = $2 } END { print t }' "$log")
after=$(awk -v e="$escape_at" -v l="${last:-0}" 'BEGIN { printf "%.1f", (l - e) / 1e6 }')
downs=$(states "${from:-0}" 2 | awk '$1 == 1 && $2 != "end"' | wc -l)
echo "DTR's last change $after ms after Escape was pressed; $downs key-downs of the macro's 56"
# tlf itself takes up to a few hundred milliseconds to a key.
awk -v a="$after" 'BEGIN { exit !(a <= 300) }' || fail "the keying went on $after ms after Escape"
((downs < 56)) || fail "Escape stopped nothing: $downs key-downs"
[[ $(awk 'END { print $2 $3 }' "$log") == 00 ]] || fail "Escape left the lines at $(awk 'END { print $2 $3 }' "$log")"

echo "== its tune, ended by a key"
from=$(mark)
press M-t
sleep 1
press x
wait_keyed
read -ra tune <<<"$(states "${from:-0}" 2 | awk '$1 == 1 && $2 != "end" { printf "%s ", $2 }')"
echo "tune: key-down ${tune[*]} ms"
((${#tune[@]} == 1)) && awk -v t="${tune[0]}" 'BEGIN { exit !(t > 700 && t < 1500) }' ||
  fail "the tune ended by a key keyed ${tune[*]} ms"
[[ $(awk 'END { print $2 $3 }' "$log") == 00 ]] || fail "the tune left the lines at $(awk 'END { print $2 $3 }' "$log")"

# The daemon says each request it does not take as it stands: it takes
# all that tlf sends.
if grep -q 'от 127' "$work/daemon.err"; then
  fail "the daemon did not take some of tlf's requests: $(grep 'от 127' "$work/daemon.err" | sort | uniq -c | head)"
fi
exit "$status"
