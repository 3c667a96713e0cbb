#!/usr/bin/env bash
# Tests the Windows program under Wine on a virtual display: the unit and widget tests
# built for Windows, then an end-to-end run of tolvane.exe from the unpacked zip with COM1
# mapped to a pseudo-terminal whose other end is the Linux device simulator. Builds what
# is missing first (tools/windows/build.sh, and the native simulator).
#   TOLVANE_WIN_BUILD_DIR, TOLVANE_BUILD_DIR, TOLVANE_CACHE  as for the build scripts
#   TOLVANE_WINE_KEEP=1   keep the scratch folder (logs, screenshots) for a look afterwards
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
build_win=${TOLVANE_WIN_BUILD_DIR:-$top/build-win}
build=${TOLVANE_BUILD_DIR:-$top/build}

zip=$("$here/build.sh" | tail -1)
qt=$("$here/build-qt.sh" | tail -1)
devsim=$build/tools/devsim/tolvane-devsim
[ -x "$devsim" ] || "$top/tools/build.sh" >/dev/null

work=$(mktemp -d /tmp/tolvane-wine.XXXXXX)
TOLVANE_QT_WIN=$qt source "$here/wine-env.sh"
devsim_pid=
echo_pid=
tcp_pid=
cleanup() {
  # A killed child's status is not this script's: errexit still holds inside the trap.
  local pid
  for pid in $echo_pid $devsim_pid $tcp_pid; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  tolvane_wine_stop
  if [ "${TOLVANE_WINE_KEEP:-}" = 1 ] || [ "${failed:-0}" != 0 ]; then
    echo "Wine test files kept in $work"
  else
    rm -rf "$work"
  fi
}
trap cleanup EXIT
failed=0
# Every port number the program or a test might open names a path of this run: COM1 a
# fixed link that will point at the simulator's pty, COM2 a pty with an echo behind it
# (for the backend's own tests), COM3 to COM20 nothing. Wine otherwise maps each tty it
# finds (on this kind of machine COM1 was the machine's console, /dev/ttyS0). Wine reads
# its port map when its server starts, so the keys are set first and the server restarted.
{
  printf 'REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\Wine\\Ports]\r\n'
  for n in $(seq 1 20); do printf '"COM%d"="%s"\r\n' "$n" "$work/com$n"; done
} >"$work/ports.reg"
wine regedit /S "Z:$work/ports.reg" >/dev/null 2>&1
wineserver -k >/dev/null 2>&1 || true
wineserver -w
# One server for the whole run, its error output here: on a pty's hang-up it writes its
# object table there instead of into the output of whichever Wine process started it. It
# goes to the background once its socket is ready.
wineserver -p >/dev/null 2>"$work/wineserver.log"
wine cmd /c exit >/dev/null 2>&1 || true
# The ttys Wine still finds get the numbers after COM20; their links are pointed at a
# path that is not there, so no port of this machine can be opened through the prefix.
for link in "$WINEPREFIX"/dosdevices/com*; do
  case $(readlink "$link" 2>/dev/null) in
  /dev/*) ln -sfn "$work/no-system-port" "$link" ;;
  esac
done
gcc -O2 -Wall -shared -fPIC -o "$work/ptymodem.so" "$top/tests/scaffolding/ptymodem.c" -ldl
socat pty,raw,echo=0,link="$work/com2" exec:cat,pty,raw,echo=0 >/dev/null 2>&1 &
echo_pid=$!
wait_for() { # seconds, then a command that succeeds when the wait is over
  local n=$(($1 * 10))
  shift
  while [ $n -gt 0 ]; do
    "$@" >/dev/null 2>&1 && return 0
    sleep 0.1
    n=$((n - 1))
  done
  return 1
}
step() { printf '%-60s' "$1"; }
ok() { echo "ok${1:+ ($1)}"; }
fail() {
  echo "FAILED: $1"
  failed=1
}

# --- Unit and widget tests built for Windows -------------------------------------------
# QtTest's output to a redirected stdout is lost under Wine: each test writes a file.
wait_for 5 test -L "$work/com2" || fail "no echo pty for COM2"
while IFS= read -r -d '' exe; do
  name=$(basename "$exe" .exe)
  step "$name"
  rc=0
  (cd "$work" && QT_QPA_PLATFORM=offscreen TOLVANE_TEST_COM=COM2 LD_PRELOAD="$work/ptymodem.so" \
    timeout 300 wine "$exe" -o "$work/$name.txt,txt" -v1 >/dev/null 2>&1) || rc=$?
  totals=$(grep -o 'Totals: .*' "$work/$name.txt" 2>/dev/null || true)
  if [ "$rc" = 0 ]; then
    ok "$totals"
  else
    fail "exit $rc ${totals:-no result}"
    if [ -n "$totals" ]; then
      grep -E '^(FAIL!|   Loc|   Actual|   Expected)' "$work/$name.txt" 2>/dev/null | sed 's/^/    /' || true
    else
      # Ended early or hung: where it was.
      tail -5 "$work/$name.txt" 2>/dev/null | sed 's/^/    /' || true
    fi
  fi
done < <(find "$build_win/tests" -name 'tst_*.exe' -print0 | sort -z)

# --- End to end: the zip against the simulator -----------------------------------------
(cd "$work" && unzip -q "$zip")
app=$work/$(basename "$zip" .zip)
log=$work/comm.log
cat >"$app/tolvane.ini" <<'INI'
[COM]
Port=1
Handshake=0
Init=57600,N,8,1
[Other]
Log add infos=1
list seriell comm=1
Lettersize=12
INI

start_devsim() {
  rm -f "$work/com1"
  "$devsim" --link "$work/com1" --stats "$@" >"$work/devsim.out" 2>&1 &
  devsim_pid=$!
  wait_for 10 test -L "$work/com1"
}
count() { grep -c -- "$1" "$log" 2>/dev/null || true; }
# A picture of one window (a root-window picture shows Qt's windows black without a compositor).
shot() { xwd -id "$2" -silent 2>/dev/null | convert xwd:- "$work/$1.png" 2>/dev/null; }
colours() { convert "$work/$1.png" -format %k info: 2>/dev/null || echo 0; }

step "tolvane.exe --version prints its version"
version=$(cd "$app" && wine tolvane.exe --version 2>/dev/null | tr -d '\r')
if [ "$version" = "tolvane $(basename "$app" | sed 's/^tolvane-\(.*\)-win64$/\1/')" ]; then
  ok "$version"
else
  fail "printed '$version'"
fi

step "tolvane.exe --run sets a value and checks it (no window)"
cat >"$work/contrast.lua" <<'LUA'
local row = device.wait_text("Brightness")
device.press("Down")
device.keys("Right Right")
device.idle()
expect_text(row + 1, "60")
LUA
printf '[COM]\r\nPort=1\r\nInit=57600,N,8,1\r\n' >"$work/script.ini"
start_devsim --once
rc=0
(cd "$work" && LD_PRELOAD="$work/ptymodem.so" timeout 120 wine "$app/tolvane.exe" --run contrast.lua \
  --ini script.ini --junit run.xml >"$work/run.out" 2>"$work/run.err") || rc=$?
wait_for 10 sh -c "! kill -0 $devsim_pid" || true
devsim_pid=
if [ "$rc" = 0 ] && grep -q 'failures="0"' "$work/run.xml" 2>/dev/null && grep -q '<testcase' "$work/run.xml"; then
  ok
else
  fail "exit $rc: $(tr '\n' '|' <"$work/run.err" 2>/dev/null)"
fi

step "tolvane.exe --run: a failed check is exit 1 with its line"
echo 'device.wait_text("Brightness")
expect_text(3, "no such value")' >"$work/fail.lua"
start_devsim --once
rc=0
(cd "$work" && LD_PRELOAD="$work/ptymodem.so" timeout 120 wine "$app/tolvane.exe" --run fail.lua \
  --ini script.ini >"$work/fail.out" 2>"$work/fail.err") || rc=$?
wait_for 10 sh -c "! kill -0 $devsim_pid" || true
devsim_pid=
if [ "$rc" = 1 ] && grep -q '^fail.lua:2: expected "no such value" on row 3' "$work/fail.err"; then
  ok
else
  fail "exit $rc: $(tr '\n' '|' <"$work/fail.err" 2>/dev/null)"
fi

start_devsim --once
# Started apart from this shell, so its end at cleanup is not reported as a killed job.
(cd "$app" && exec setsid env LD_PRELOAD="$work/ptymodem.so" wine tolvane.exe >"$work/tolvane.out" 2>&1 &)

step "main window shown"
# The main window is titled after the program's frame string until a log file is open.
if wait_for 60 xdotool search --onlyvisible --name '^Device Configuration$'; then
  main=$(xdotool search --onlyvisible --name '^Device Configuration$' | head -1)
  ok
else
  fail "no main window"
  exit 1
fi

step "log file opened through File > Open Log File"
# Keys typed under Wine can arrive before its focus has settled: up to three tries.
for attempt in 1 2 3; do
  xdotool windowactivate --sync "$main" 2>/dev/null || true
  sleep 0.5
  xdotool key alt+f
  sleep 0.5
  xdotool key o
  if wait_for 15 xdotool search --onlyvisible --name '^Open$'; then
    dialog=$(xdotool search --onlyvisible --name '^Open$' | head -1)
    xdotool windowactivate --sync "$dialog" 2>/dev/null || true
    sleep 0.5
    xdotool key ctrl+a
    xdotool type --delay 20 "Z:${log}"
    sleep 0.3
    xdotool key Return
  fi
  wait_for 10 test -f "$log" && break
  # Whatever is still open goes, so the next try starts from the main window.
  xdotool search --onlyvisible --name '^Open$' >/dev/null 2>&1 && xdotool key Escape
  sleep 1
done
if [ -f "$log" ]; then ok "try $attempt"; else fail "no $log"; fi

step "console opened through Device > Configuration"
xdotool windowactivate --sync "$main" 2>/dev/null || true
xdotool key alt+d
sleep 0.5
xdotool key c
if wait_for 20 xdotool search --onlyvisible --name '^Main menu$'; then
  console=$(xdotool search --onlyvisible --name '^Main menu$' | head -1)
  ok
else
  fail "no console titled 'Main menu'"
fi

step "handshake and first screen in the log"
# The mode switch is answered, the size answer read, and the first screen shown ("S").
if wait_for 10 grep -q 'QZS' "$log" && [ "$(count 'RC:')" -gt 3 ]; then
  ok "$(count 'RC:') device lines"
else
  fail "log: $(tail -3 "$log" 2>/dev/null | tr '\n' '|')"
fi

step "first screen drawn in the console"
# The menu has text, its normal, window and selection colours: far more than a blank grid.
sleep 1
if [ -n "${console:-}" ] && shot console "$console" && [ "$(colours console)" -gt 4 ]; then
  ok "$(colours console) colours"
else
  fail "console picture has $(colours console) colours"
fi

step "Down key answered by the simulator's redraw"
before=$(count 'RC:')
xdotool windowactivate --sync "${console:-$main}" 2>/dev/null || true
xdotool key Down
if wait_for 10 sh -c "[ \$(grep -c 'RC:' '$log') -gt $before ]"; then
  ok "$(($(count 'RC:') - before)) new device lines"
else
  fail "no device line after the key"
fi

step "a punctuation key reaches the device by its place"
# The key right of 0 is usage 0x2D ("-" on a US keyboard, "ß" on a German one) whatever
# the layout; by the layout's code it would be 0x38.
xdotool windowactivate --sync "${console:-$main}" 2>/dev/null || true
xdotool key minus
if wait_for 10 grep -q 'Tx:QZK00002D0000000000' "$log"; then
  ok
else
  fail "log: $(grep -o 'Tx:QZK[0-9A-F]*' "$log" 2>/dev/null | tail -2 | tr '\n' ' ')"
fi

step "console closed by the user"
xdotool windowactivate --sync "${console:-$main}" 2>/dev/null || true
xdotool key alt+F4
if wait_for 15 sh -c "! xdotool search --onlyvisible --name '^Main menu$'"; then ok; else fail "console still open"; fi

step "the log file holds every line the simulator sent"
wait_for 10 sh -c "! kill -0 $devsim_pid" || true
devsim_pid=
sent=$(sed -n 's/^sent: \([0-9]*\) lines.*/\1/p' "$work/devsim.out")
# Every device line is logged: screen commands as "RC:", replies to requests as "RA:".
logged=$(count 'R[AC]:')
if [ -n "$sent" ] && [ "$sent" = "$logged" ]; then ok "$sent of $sent"; else fail "simulator sent ${sent:-?}, log has $logged"; fi

step "simulator killed mid-run: \"Communication errors arised !\""
start_devsim
xdotool windowactivate --sync "$main" 2>/dev/null || true
xdotool key alt+d
sleep 0.5
xdotool key c
if wait_for 20 xdotool search --onlyvisible --name '^Main menu$'; then
  t_kill=$(date +%s%N)
  kill -9 "$devsim_pid"
  wait "$devsim_pid" 2>/dev/null || true
  devsim_pid=
  # The console ends and the program's message box (caption "Tolvane") takes its place.
  if wait_for 15 sh -c "! xdotool search --onlyvisible --name '^Main menu$'" &&
    wait_for 10 sh -c "xdotool search --onlyvisible --name '^Tolvane\$' | grep -vqx '$main'"; then
    t_box=$(date +%s%N)
    box=$(xdotool search --onlyvisible --name '^Tolvane$' | grep -vx "$main" | head -1)
    sleep 1
    shot link-error "$box" || true
    # Up to the box on screen: includes the console's end, the box's appearance and this
    # script's polling (about 0.1 s per look, two looks).
    if wait_for 5 grep -q 'Communication errors arised !' "$log"; then
      ok "box $(((t_box - t_kill) / 1000000)) ms after the hang-up"
    else
      fail "not in the log"
    fi
  else
    fail "no message box after the hang-up"
  fi
else
  fail "second console did not open"
fi

step "console opens again on a new device after the hang-up"
# The port closed with its wait ended by the hang-up (or still pending, on a driver that
# never ends it): the next open waits with a record of its own.
box=$(xdotool search --onlyvisible --name '^Tolvane$' | grep -vx "$main" | head -1 || true)
if [ -n "$box" ]; then
  xdotool windowactivate --sync "$box" 2>/dev/null || true
  xdotool key Return
  wait_for 10 sh -c "! xdotool search --onlyvisible --name '^Tolvane\$' | grep -vqx '$main'" || true
fi
before=$(count 'QZS')
start_devsim --once
xdotool windowactivate --sync "$main" 2>/dev/null || true
xdotool key alt+d
sleep 0.5
xdotool key c
if wait_for 20 xdotool search --onlyvisible --name '^Main menu$' &&
  wait_for 10 sh -c "[ \$(grep -c 'QZS' '$log') -gt $before ]"; then
  ok
  xdotool key alt+F4
  wait_for 15 sh -c "! xdotool search --onlyvisible --name '^Main menu$'" || true
else
  fail "no console or no screen on the new device"
fi

# --- The COM port's pty goes away and comes back, with the reconnect setting on ----------
step "reconnect: the console waits while the pty is gone"
# Any box left goes, then the program, which writes its settings at exit.
for w in $(xdotool search --onlyvisible --name '^Tolvane$' 2>/dev/null | grep -vx "$main" || true); do
  xdotool windowactivate --sync "$w" key Return 2>/dev/null || true
done
xdotool windowactivate --sync "$main" key alt+F4 2>/dev/null || true
wait_for 15 sh -c "! xdotool getwindowname $main" || true
sed -i 's/^Port=1/Port=1\nReconnect=1/' "$app/tolvane.ini"
start_devsim
(cd "$app" && exec setsid env LD_PRELOAD="$work/ptymodem.so" wine tolvane.exe >"$work/tolvane2.out" 2>&1 &)
if wait_for 60 xdotool search --onlyvisible --name '^Device Configuration$'; then
  main=$(xdotool search --onlyvisible --name '^Device Configuration$' | head -1)
  xdotool windowactivate --sync "$main" 2>/dev/null || true
  xdotool key alt+d
  sleep 0.5
  xdotool key c
fi
size() { xdotool getwindowgeometry "$1" 2>/dev/null | sed -n 's/^ *Geometry: //p'; }
if wait_for 20 xdotool search --onlyvisible --name '^Main menu$'; then
  console=$(xdotool search --onlyvisible --name '^Main menu$' | head -1)
  wait_for 10 test -n "$(size "$console")" || true
  first_size=$(size "$console")
  kill -9 "$devsim_pid"
  wait "$devsim_pid" 2>/dev/null || true
  devsim_pid=
  rm -f "$work/com1"
  # The hang-up is seen within a second or two; no box comes, the console stays.
  sleep 3
  if xdotool search --onlyvisible --name '^Main menu$' >/dev/null &&
    ! xdotool search --onlyvisible --name '^Tolvane$' | grep -vqx "$main"; then
    ok
  else
    fail "the console ended or a box came"
  fi
  step "reconnect: a new pty behind COM1, the menu again"
  # A smaller screen: the console takes its size when the handshake has run again.
  start_devsim --once --rows 10 --cols 30
  t_back=$(date +%s%N)
  wait_for 20 sh -c "[ \"\$(xdotool getwindowgeometry $console 2>/dev/null | sed -n 's/^ *Geometry: //p')\" != '$first_size' ]" || true
  t_drawn=$(date +%s%N)
  sleep 1
  shot reconnected "$console" || true
  # The simulator says how many lines it sent when the console run it served ends.
  xdotool windowactivate --sync "${console:-$main}" key alt+F4 2>/dev/null || true
  if wait_for 15 sh -c "! kill -0 $devsim_pid" && grep -q '^sent: [1-9]' "$work/devsim.out" &&
    [ "$(colours reconnected)" -gt 4 ]; then
    ok "$(sed -n 's/^sent: \([0-9]*\) lines.*/\1/p' "$work/devsim.out") lines, resized $(((t_drawn - t_back) / 1000000)) ms after the return"
  else
    fail "devsim: $(tr '\n' '|' <"$work/devsim.out")"
  fi
  devsim_pid=
else
  fail "no console with the reconnect setting"
fi

step "console through a raw TCP port (socket://)"
# The program again, Com1 now a raw TCP accepter in front of the simulator's pty: the same
# console over Winsock. socat takes one connection and ends with it.
xdotool windowactivate --sync "$main" 2>/dev/null || true
xdotool key alt+F4
wait_for 20 sh -c "! xdotool search --onlyvisible --name '^Device Configuration$'" || fail "the first program did not end"
start_devsim --once
for attempt in 1 2 3 4 5; do
  tcp_port=$((20000 + RANDOM % 40000))
  socat "TCP-LISTEN:$tcp_port,bind=127.0.0.1,reuseaddr" "FILE:$work/com1,raw,echo=0" >"$work/socat.out" 2>&1 &
  tcp_pid=$!
  wait_for 5 sh -c "grep -q ':$(printf %04X "$tcp_port") 00000000:0000 0A' /proc/net/tcp" && break
  kill "$tcp_pid" 2>/dev/null || true
  wait "$tcp_pid" 2>/dev/null || true
  tcp_pid=
done
printf '[Devices]\r\nCom1=socket://127.0.0.1:%s\r\n' "$tcp_port" >>"$app/tolvane.ini"
(cd "$app" && exec setsid wine tolvane.exe >"$work/tolvane-tcp.out" 2>&1 &)
if [ -n "$tcp_pid" ] && wait_for 60 xdotool search --onlyvisible --name '^Device Configuration$'; then
  main=$(xdotool search --onlyvisible --name '^Device Configuration$' | head -1)
  xdotool windowactivate --sync "$main" 2>/dev/null || true
  sleep 0.5
  xdotool key alt+d
  sleep 0.5
  xdotool key c
  if wait_for 20 xdotool search --onlyvisible --name '^Main menu$'; then
    console=$(xdotool search --onlyvisible --name '^Main menu$' | head -1)
    xdotool windowactivate --sync "$console" 2>/dev/null || true
    xdotool key Down
    sleep 1
    xdotool key alt+F4
    # The simulator ends after the console's exit command; its count shows the key's redraw.
    if wait_for 15 sh -c "! kill -0 $devsim_pid"; then
      devsim_pid=
      ok "$(sed -n 's/^sent: \([0-9]*\) lines.*/\1/p' "$work/devsim.out") device lines"
    else
      fail "the simulator saw no end of the console"
    fi
  else
    fail "no console titled 'Main menu' through socket://127.0.0.1:$tcp_port"
  fi
else
  fail "no accepter or no main window"
fi

[ "$failed" = 0 ] && echo "Windows tests under Wine: all passed"
exit "$failed"
