#!/usr/bin/env bash
# Boots the test guest (build-image.sh), runs one command in it and exits with its status.
# The guest has two real serial drivers; each port's other end is a host tty (or nothing):
#   /dev/ttyUSB0  an FTDI adapter (QEMU usb-serial, driver ftdi_sio) on xHCI, QOM id usbser0,
#                 chardev usb; pluggable through QMP (JOBDIR/qmp.sock)
#   /dev/ttyS1    a 16550A UART (QEMU isa-serial, driver 8250), chardev uart
# A tty end gets the line settings the guest sets (QEMU applies them with tcsetattr).
#   run-guest.sh [OPTION]... [--] COMMAND [ARG]...
#   --usb-tty PATH / --uart-tty PATH   the host tty behind the port
#   --jobdir DIR     the job folder (/job in the guest; default: a temporary one, removed)
#   --share DIR      the host folder the guest mounts at the same path and runs the command
#                    in (default: the source tree this script is in)
#   --timeout S      QEMU is stopped after S seconds (default 1200)
# The command's output comes out here; the guest's kernel messages go to JOBDIR/console.log.
# The accelerator is KVM where a trial boot under it works, otherwise TCG (an emulated CPU);
# TOLVANE_QEMU_ACCEL=kvm or tcg skips the trial.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
cache=${TOLVANE_CACHE:-$HOME/.cache/tolvane}/qemu
usb="" uart="" jobdir="" share=$(cd "$here/../.." && pwd) timeout=1200 keep=0
while [ $# -gt 0 ]; do
  case $1 in
  --usb-tty) usb=$2; shift 2 ;;
  --uart-tty) uart=$2; shift 2 ;;
  --jobdir) jobdir=$2; keep=1; shift 2 ;;
  --share) share=$(cd "$2" && pwd); shift 2 ;;
  --timeout) timeout=$2; shift 2 ;;
  --) shift; break ;;
  -*) echo "run-guest.sh: unknown option $1" >&2; exit 2 ;;
  *) break ;;
  esac
done
[ $# -gt 0 ] || { echo "usage: run-guest.sh [OPTION]... [--] COMMAND [ARG]..." >&2; exit 2; }
for f in vmlinux initrd.img rootfs.ext4; do
  [ -f "$cache/$f" ] || { echo "run-guest.sh: no $cache/$f (tools/qemu/build-image.sh makes it)" >&2; exit 1; }
done
if [ -z "$jobdir" ]; then jobdir=$(mktemp -d /tmp/tolvane-guest.XXXXXX); else mkdir -p "$jobdir"; fi
jobdir=$(cd "$jobdir" && pwd)
rm -f "$jobdir/rc" "$jobdir/boot"
# Quoted for the guest's sh: each argument in single quotes.
for arg in "$@"; do printf "'%s' " "${arg//\'/\'\\\'\'}"; done > "$jobdir/cmd"
echo >> "$jobdir/cmd"

chardev() { # ID TTY
  if [ -n "$2" ]; then echo "serial,id=$1,path=$(readlink -f "$2")"; else echo "null,id=$1"; fi
}

# One boot of the guest: job folder, accelerator, time limit in seconds; the rest of the
# arguments go on the kernel's command line.
boot() {
  local job=$1 accel=$2 limit=$3
  shift 3
  local cpu=(-accel tcg,thread=multi -cpu max)
  [ "$accel" = kvm ] && cpu=(-accel kvm -cpu host)
  timeout -k 10 "$limit" qemu-system-x86_64 -nodefaults -no-user-config -display none -vga none -nic none -no-reboot \
    -machine q35 "${cpu[@]}" -smp 2 -m 1024 \
    -kernel "$cache/vmlinux" -initrd "$cache/initrd.img" \
    -append "root=/dev/vda console=hvc0 quiet loglevel=4 panic=-1 mitigations=off tolvane.share=$share $*" \
    -drive "file=$cache/rootfs.ext4,format=raw,if=virtio,snapshot=on,cache=unsafe" \
    -fsdev "local,id=jobfs,path=$job,security_model=none" -device virtio-9p-pci,fsdev=jobfs,mount_tag=job \
    -fsdev "local,id=sharefs,path=$share,security_model=none,readonly=on" \
    -device virtio-9p-pci,fsdev=sharefs,mount_tag=share \
    -device virtio-serial-pci \
    -chardev "file,id=con,path=$job/console.log" -device virtconsole,chardev=con \
    -chardev stdio,id=out,signal=off -device virtconsole,chardev=out \
    -chardev "$(chardev usb "$usb")" -device qemu-xhci,id=xhci \
    -device usb-serial,id=usbser0,chardev=usb,bus=xhci.0,serial=TOLVANE0,always-plugged=on \
    -chardev "$(chardev uart "$uart")" -device isa-serial,index=1,chardev=uart \
    -qmp "unix:$job/qmp.sock,server=on,wait=off" < /dev/null 2>> "$job/qemu.log"
}

# The nested hypervisor of some virtual machines offers /dev/kvm but hangs a guest kernel, so
# KVM is used only once a trial boot under it has run a command; the verdict is kept for this
# host kernel and QEMU.
accel=${TOLVANE_QEMU_ACCEL:-}
if [ -z "$accel" ]; then
  accel=tcg
  if [ -w /dev/kvm ]; then
    verdict=$cache/kvm-$(uname -r)-$(qemu-system-x86_64 --version | head -1 | tr -c 'a-zA-Z0-9.\n' _)
    if [ ! -f "$verdict" ]; then
      trial=$(mktemp -d /tmp/tolvane-kvm.XXXXXX)
      echo true > "$trial/cmd"
      (usb="" uart="" boot "$trial" kvm 30 > /dev/null 2>&1) || true
      if [ "$(cat "$trial/rc" 2>/dev/null)" = 0 ]; then echo kvm > "$verdict"; else echo tcg > "$verdict"; fi
      rm -rf "$trial"
    fi
    accel=$(cat "$verdict")
  fi
fi

wait=""
[ -n "$usb" ] && wait=tolvane.wait=/dev/ttyUSB0
t0=$(date +%s%N)
set +e
boot "$jobdir" "$accel" "$timeout" $wait
qrc=$?
set -e
ms=$((($(date +%s%N) - t0) / 1000000))
printf 'run-guest.sh: %s, %d.%d s (guest %s)\n' "$accel" $((ms / 1000)) $((ms % 1000 / 100)) \
  "$(cat "$jobdir/boot" 2>/dev/null || echo 'did not come up')" >&2
if [ -f "$jobdir/rc" ]; then
  rc=$(cat "$jobdir/rc")
  [ $keep = 1 ] || rm -rf "$jobdir"
  exit "$rc"
fi
echo "run-guest.sh: no exit status from the guest (QEMU exit $qrc); see $jobdir/console.log and qemu.log" >&2
exit 125
