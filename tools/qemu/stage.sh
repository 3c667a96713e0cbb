#!/usr/bin/env bash
# The real-driver stage of the test command: the real-port tests of a host build, run in the
# test guest against the device simulator on the host, once through the guest's USB adapter
# (/dev/ttyUSB0, ftdi_sio) and once through its UART (/dev/ttyS1, 8250).
#   TOLVANE_BUILD_DIR   the host build (default build/ in the source tree, which it must be in:
#                       the guest sees only the tree)
#   TOLVANE_CACHE       where the guest is kept (build-image.sh)
#   TOLVANE_QEMU_KEEP=1 keep the job folder (console log, simulator logs, requests) on success
# Needs root the first time (the guest is built with mmdebstrap) and the packages of
# tools/setup-debian.sh --qemu.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
build=$(cd "${TOLVANE_BUILD_DIR:-$top/build}" && pwd)
test=$build/tests/realport/tst_realport
sim=$build/tools/devsim/tolvane-devsim
case $build/ in
"$top"/*) ;;
*) echo "stage.sh: the build $build is outside the source tree $top, which the guest mounts" >&2; exit 1 ;;
esac
for f in "$test" "$sim"; do
  [ -x "$f" ] || { echo "stage.sh: no $f (build the project first)" >&2; exit 1; }
done

# The guest gets the Debian packages of the libraries the test program is linked with.
mapfile -t libs < <(ldd "$test" | awk '$2 == "=>" && $3 ~ /^\// { print $3 }')
mapfile -t packages < <(for l in "${libs[@]}"; do dpkg -S "$(readlink -f "$l")" 2>/dev/null ||
  dpkg -S "$l" 2>/dev/null || true; done | cut -d: -f1 | sort -u)
"$here/build-image.sh" "${packages[@]}" > /dev/null

job=$(mktemp -d /tmp/tolvane-stage.XXXXXX)
agent=""
finish() {
  [ -n "$agent" ] && kill "$agent" 2> /dev/null && wait "$agent" 2> /dev/null
  if [ "${rc:-1}" = 0 ] && [ "${TOLVANE_QEMU_KEEP:-0}" != 1 ]; then rm -rf "$job"; else echo "stage.sh: job folder $job" >&2; fi
}
trap finish EXIT
python3 "$here/hostagent.py" "$job" "$sim" /dev/ttyUSB0=usb:usbser0 /dev/ttyS1=uart 2> "$job/agent.log" &
agent=$!
for _ in $(seq 300); do
  [ -e "$job/agent.ready" ] && break
  kill -0 "$agent" 2> /dev/null || break
  sleep 0.1
done
[ -e "$job/agent.ready" ] || { cat "$job/agent.log" >&2; echo "stage.sh: the host agent did not start" >&2; exit 1; }

set +e
"$here/run-guest.sh" --jobdir "$job" --share "$top" --usb-tty "$job/usb.tty" --uart-tty "$job/uart.tty" -- \
  env QT_QPA_PLATFORM=offscreen TOLVANE_REALPORT_CONTROL=/job/ctl TOLVANE_REALPORT_DEVICES="$here/guest-devices.tsv" \
  sh -c 'rc=0
    for port in /dev/ttyUSB0 /dev/ttyS1; do
      echo "== $port"
      TOLVANE_REALPORT=$port "$1" || rc=1
    done
    exit $rc' sh "$test"
rc=$?
set -e
[ $rc = 0 ] || { echo "--- host agent" >&2; tail -40 "$job/agent.log" >&2; }
exit $rc
