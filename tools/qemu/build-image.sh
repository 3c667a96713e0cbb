#!/usr/bin/env bash
# Builds the test guest once and keeps it: a minimal Debian 12 root disk with the kernel's
# serial drivers, udev and the Qt runtime the test programs need, an uncompressed kernel
# (QEMU starts it at its PVH entry, so an emulated CPU does not unpack it) and a tiny initrd.
# Prints the cache folder on its last line. Rebuilt only when its inputs change.
#   build-image.sh [PACKAGE...]   extra packages for the guest (the test programs' libraries)
#   TOLVANE_CACHE   cache folder (default ~/.cache/tolvane); the guest is kept in its qemu/
# Needs root (mmdebstrap --mode=root) and the packages of tools/setup-debian.sh --qemu; the
# machine's own apt source is used.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
cache=${TOLVANE_CACHE:-$HOME/.cache/tolvane}/qemu
suite=bookworm
owner=${TOLVANE_CACHE_OWNER:-}

packages=(linux-image-amd64 kmod udev fontconfig fonts-liberation "$@")
mapfile -t packages < <(printf '%s\n' "${packages[@]}" | sort -u)
# What the guest is made of: a change to any of it builds a new one.
stamp=$( { printf '%s\n' "$suite" "${packages[@]}"; cat "$0" "$here/guest-init" "$here/initrd-init.c"; } |
  sha256sum | cut -d' ' -f1)

mkdir -p "$cache"
# Two test runs at once: the second waits for the first one's image instead of building it too.
exec 9> "$cache/.lock"
flock 9
if [ "$(cat "$cache/stamp" 2>/dev/null)" = "$stamp" ]; then
  echo "$cache"
  exit 0
fi
if [ "$(id -u)" != 0 ]; then
  # The build runs as root; the cache stays the user's.
  command -v sudo > /dev/null || { echo "build-image.sh: building the guest needs root (mmdebstrap)" >&2; exit 1; }
  exec 9>&-
  exec sudo TOLVANE_CACHE="$(dirname "$cache")" TOLVANE_CACHE_OWNER="$(id -u):$(id -g)" "$0" "$@"
fi
sources=/etc/apt/sources.list.d/debian.sources
[ -f "$sources" ] || sources=/etc/apt/sources.list
[ -f "$sources" ] || { echo "build-image.sh: no apt source on this machine" >&2; exit 1; }

echo "build-image.sh: building the test guest in $cache (a few minutes, once)" >&2
rm -f "$cache/stamp"
work=$(mktemp -d "$cache/build.XXXXXX")
trap 'rm -rf "$work"' EXIT
root=$work/root
t0=$(date +%s)
# The kernel's own initramfs is never used (the initrd below replaces it), so its hook is left
# out instead of running for a minute.
mmdebstrap --mode=root --variant=minbase --include="$(IFS=,; echo "${packages[*]}")" \
  --dpkgopt='path-exclude=/usr/share/doc/*' --dpkgopt='path-exclude=/usr/share/man/*' \
  --dpkgopt='path-exclude=/usr/share/locale/*' --dpkgopt='path-exclude=/usr/share/info/*' \
  --dpkgopt='path-exclude=/etc/kernel/postinst.d/initramfs-tools' --dpkgopt=force-confold \
  --essential-hook='mkdir -p "$1/etc/initramfs-tools" && echo update_initramfs=no > "$1/etc/initramfs-tools/update-initramfs.conf"' \
  --customize-hook='echo tolvane-guest > "$1/etc/hostname"' \
  --customize-hook="upload $here/guest-init /sbin/tolvane-init" \
  --customize-hook='chmod 755 "$1/sbin/tolvane-init"' \
  "$suite" "$root" "$sources" > "$cache/build.log" 2>&1 ||
  { tail -20 "$cache/build.log" >&2; echo "build-image.sh: mmdebstrap failed (log: $cache/build.log)" >&2; exit 1; }

kver=$(ls "$root/usr/lib/modules")
mods=$root/usr/lib/modules/$kver/kernel
# Only the module trees the guest loads from: USB and its serial drivers, tty, virtio, 9p.
# The rest (sound, graphics, networks, file systems) is most of the image.
keep="drivers/usb drivers/tty drivers/virtio drivers/char drivers/block fs/9p fs/netfs fs/fscache
      fs/ext4 fs/jbd2 fs/mbcache.ko net/9p lib crypto arch"
mkdir "$work/keep"
for d in $keep; do
  [ -e "$mods/$d" ] || continue
  mkdir -p "$work/keep/$(dirname "$d")"
  mv "$mods/$d" "$work/keep/$d"
done
rm -rf "$mods"
mv "$work/keep" "$mods"
chroot "$root" depmod -a "$kver"

# The kernel as the ELF image inside the compressed one (Debian's is xz-compressed).
vmlinuz=$root/boot/vmlinuz-$kver
offset=$(LC_ALL=C grep -obUaP '\xfd7zXZ\x00' "$vmlinuz" | head -1 | cut -d: -f1)
[ -n "$offset" ] || { echo "build-image.sh: no xz stream in $vmlinuz" >&2; exit 1; }
tail -c +$((offset + 1)) "$vmlinuz" | xz -dcq > "$work/vmlinux" 2>/dev/null || true
[ "$(head -c 4 "$work/vmlinux" | od -An -c | tr -d ' ')" = '177ELF' ] ||
  { echo "build-image.sh: could not unpack $vmlinuz" >&2; exit 1; }

# The initrd: the static first process and the modules it needs to reach the root disk and
# the console, in load order (those built into the kernel are skipped).
initrd=$work/initrd
mkdir -p "$initrd/dev" "$initrd/root" "$initrd/mod"
gcc -static -O2 -Wall -Werror -o "$initrd/init" "$here/initrd-init.c"
: > "$initrd/modules"
for m in crypto/crc32c_generic lib/crc16 fs/mbcache fs/jbd2/jbd2 fs/ext4/ext4 drivers/virtio/virtio_ring \
  drivers/virtio/virtio drivers/virtio/virtio_pci_legacy_dev drivers/virtio/virtio_pci_modern_dev \
  drivers/virtio/virtio_pci drivers/block/virtio_blk drivers/char/virtio_console; do
  [ -f "$mods/$m.ko" ] || continue
  cp "$mods/$m.ko" "$initrd/mod/"
  echo "/mod/${m##*/}.ko" >> "$initrd/modules"
done
(cd "$initrd" && find . | sort | cpio -o -H newc -R 0:0 --quiet) > "$work/initrd.img"

rm -rf "$root"/boot/* "$root"/var/cache/apt/* "$root"/var/lib/apt/lists/*
used=$(du -sm "$root" | cut -f1)
# Root is booted with snapshot=on, so the free space only holds what a run writes.
mke2fs -q -t ext4 -L tolvane-guest -d "$root" "$work/rootfs.ext4" "$((used + 128))M"
mv "$work/vmlinux" "$work/initrd.img" "$work/rootfs.ext4" "$cache/"
echo "$stamp" > "$cache/stamp"
[ -z "$owner" ] || chown -R "$owner" "$cache"
echo "build-image.sh: built in $(($(date +%s) - t0)) s; root disk ${used} MB used" >&2
echo "$cache"
