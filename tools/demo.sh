#!/usr/bin/env bash
# Installs what is missing, builds, starts the simulated device on a pseudo-terminal,
# maps Com1 to it for this run, and starts Tolvane. Stops the simulator afterwards.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${TOLVANE_BUILD_DIR:-$top/build}

"$top/tools/setup-debian.sh"
"$top/tools/build.sh"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ "${QT_QPA_PLATFORM:-}" = "" ]; then
  echo "Tolvane is a desktop program, and this session has no display (neither DISPLAY nor" >&2
  echo "WAYLAND_DISPLAY is set). Run this command from a desktop session, or over 'ssh -X'." >&2
  echo "The build is done; the tests run without a display: ./tools/test.sh" >&2
  exit 1
fi

link="$build/devsim-com1"
program="$build/src/app/tolvane"
ini="$(dirname "$program")/tolvane.ini"
marker="; Written by tools/demo.sh: Com1 is the simulated device."

"$build/tools/devsim/tolvane-devsim" --link "$link" &
sim=$!
trap 'kill "$sim" 2>/dev/null || true; wait "$sim" 2>/dev/null || true' EXIT
for _ in $(seq 50); do [ -e "$link" ] && break; sleep 0.1; done
[ -e "$link" ] || { echo "The device simulator did not start." >&2; exit 1; }

# Only a settings file of our own is touched; a user's file is left alone.
if [ ! -e "$ini" ]; then
  # The log on screen, so the traffic with the device can be watched from the start.
  printf '%s\r\n[COM]\r\nPort=1\r\n[Other]\r\nlist seriell comm=1\r\n[Devices]\r\nCom1=%s\r\n' \
    "$marker" "$link" > "$ini"
elif head -n 1 "$ini" | tr -d '\r' | grep -qxF "$marker"; then
  grep -q '^\[Devices\]' "$ini" || printf '[Devices]\r\n' >> "$ini"
  grep -q '^Com1=' "$ini" || sed -i "s|^\[Devices\]\r\?$|&\nCom1=$link\r|" "$ini"
  sed -i "s|^Com1=.*|Com1=$link\r|" "$ini"
else
  echo "Note: $ini is not the demo's own; add 'Com1=$link' to its [Devices] section to use the simulator." >&2
fi

echo "Tolvane is starting. Choose Device > Configuration and work the menu with the arrow keys," >&2
echo "Return and Escape." >&2
"$program" "$@"
