#!/usr/bin/env bash
# Builds the Debian packages (tools/package-debian.sh) and checks them without changing the
# machine: lintian, the AppStream metadata, the desktop entry, what each package holds, and an
# install with dpkg into a scratch root, a run of the program and the simulator from there with
# the system's Qt, and their removal.
# Needs lintian, appstream, desktop-file-utils, dpkg-dev and file (setup-debian.sh --tests).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
export TOLVANE_PACKAGE_BUILD_DIR=${TOLVANE_PACKAGE_BUILD_DIR:-${TOLVANE_BUILD_DIR:-$top/build}-deb}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() {
  echo "check-package.sh: $*" >&2
  exit 1
}

mapfile -t debs < <("$top/tools/package-debian.sh")
app="" sim=""
for deb in "${debs[@]}"; do
  case "$(dpkg-deb -f "$deb" Package)" in
  tolvane) app=$deb ;;
  tolvane-devsim) sim=$deb ;;
  esac
done
[ -n "$app" ] && [ -n "$sim" ] || fail "package-debian.sh made ${debs[*]:-nothing}, not the two packages"
version=$(dpkg-deb -f "$app" Version)
[ "$(dpkg-deb -f "$sim" Version)" = "$version" ] || fail "the two packages differ in version"

# Warnings fail the check like errors; none is suppressed. Information tags are shown and
# left alone:
# - binary-has-unneeded-section .comment: CPack strips with plain strip, which keeps the
#   compiler's version note; it costs a few hundred bytes.
# - spelling-error-in-binary "anothe": the optimiser builds the text "in use by another
#   program" from 16-byte pieces, and lintian reads the first piece as a word.
lintian --display-info --fail-on error,warning "$app" "$sim"

# What each package holds.
expect() {
  local deb=$1
  shift
  local listing
  listing=$(dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|')
  for path in "$@"; do
    grep -qx -- "$path" <<<"$listing" || fail "$(basename "$deb") lacks $path"
  done
}
expect "$app" /usr/bin/tolvane /usr/share/applications/tolvane.desktop \
  /usr/share/icons/hicolor/scalable/apps/tolvane.svg /usr/share/man/man1/tolvane.1.gz \
  /usr/share/metainfo/io.github.tolvane.Tolvane.metainfo.xml /usr/share/doc/tolvane/copyright \
  /usr/share/doc/tolvane/changelog.gz
expect "$sim" /usr/bin/tolvane-devsim /usr/share/man/man1/tolvane-devsim.1.gz \
  /usr/share/doc/tolvane-devsim/copyright /usr/share/doc/tolvane-devsim/changelog.gz
# The dependencies come from dpkg-shlibdeps; the simulator must not need Qt.
dpkg-deb -f "$app" Depends | grep -q 'libqt6widgets6' || fail "tolvane does not depend on Qt Widgets"
if dpkg-deb -f "$sim" Depends | grep -q 'libqt'; then fail "tolvane-devsim depends on Qt"; fi

# Installed with dpkg into a scratch root with a database of its own, which has no libc and no
# Qt: the dependencies are apt's business on a real machine, here the system's libraries serve.
root=$scratch/root
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
touch "$root/var/lib/dpkg/status"
dpkgroot=(dpkg --root="$root" --log=/dev/null --force-not-root)
"${dpkgroot[@]}" --force-depends -i "$app" "$sim" >"$scratch/dpkg.log" 2>&1 ||
  { cat "$scratch/dpkg.log" >&2; fail "dpkg could not install the packages into a scratch root"; }
appstreamcli validate --no-net "$root"/usr/share/metainfo/*.metainfo.xml
desktop-file-validate "$root/usr/share/applications/tolvane.desktop"

# --version and --help must answer before Qt looks for a display: with no display and the X11
# platform asked for, creating the application object would abort.
nodisplay=(env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/config")
[ "$("${nodisplay[@]}" "$root/usr/bin/tolvane" --version)" = "tolvane $version" ] ||
  fail "tolvane --version does not print 'tolvane $version'"
"${nodisplay[@]}" "$root/usr/bin/tolvane" --help | grep -q 'Every other argument is ignored' ||
  fail "tolvane --help does not say that other arguments are ignored"
[ "$("${nodisplay[@]}" "$root/usr/bin/tolvane-devsim" --version)" = "tolvane-devsim $version" ] ||
  fail "tolvane-devsim --version does not print 'tolvane-devsim $version'"
"${nodisplay[@]}" "$root/usr/bin/tolvane-devsim" --help | grep -q -- '--hangup-after' ||
  fail "tolvane-devsim --help does not list its options"

# The installed program starts its main window (offscreen) and runs until it is stopped; a
# missing library or plugin would end it at once.
status=0
env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=offscreen HOME="$scratch/home" \
  XDG_CONFIG_HOME="$scratch/config" timeout 3 "$root/usr/bin/tolvane" >"$scratch/run.log" 2>&1 || status=$?
[ "$status" -eq 124 ] || { cat "$scratch/run.log" >&2; fail "tolvane ended with status $status before it was stopped"; }

# Removal takes away every file the packages brought and leaves nothing but the scratch root's
# dpkg database (the run above was stopped by a signal, so it wrote no settings file).
"${dpkgroot[@]}" -r tolvane tolvane-devsim >"$scratch/dpkg.log" 2>&1 ||
  { cat "$scratch/dpkg.log" >&2; fail "dpkg could not remove the packages"; }
left=$(find "$root" -mindepth 1 -not -path "$root/var" -not -path "$root/var/lib" -not -path "$root/var/lib/dpkg*")
[ -z "$left" ] || fail "removal left behind: $left"

echo "check-package.sh: $(basename "$app") and $(basename "$sim") pass"
