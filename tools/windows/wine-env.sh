#!/usr/bin/env bash
# Sourced by the Wine test scripts (bash): a Wine prefix of the project's own, a virtual X display
# with a window manager, and Qt's and the compiler's DLLs on Wine's search path.
#   TOLVANE_CACHE   cache folder (default ~/.cache/tolvane); the prefix lives there
#   TOLVANE_QT_WIN  the Qt for Windows prefix (from build-qt.sh)
# Defines tolvane_wine_stop, which ends what this started.
export WINEPREFIX=${WINEPREFIX:-${TOLVANE_CACHE:-$HOME/.cache/tolvane}/wine}
export WINEDEBUG=${WINEDEBUG:--all}
# Wine asks to install Mono and Gecko in a new prefix; the tests need neither.
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
[ -f "$WINEPREFIX/system.reg" ] || wineboot -i >/dev/null 2>&1

# A display of our own, so a desktop session or another run is never touched. Xvfb picks a
# free number itself and writes it once it takes connections: two runs that looked for a
# free number at the same moment could otherwise both take it.
tolvane_displayfile=$(mktemp /tmp/tolvane-display.XXXXXX)
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$tolvane_displayfile" >/dev/null 2>&1 &
tolvane_xvfb_pid=$!
for _ in $(seq 100); do [ -s "$tolvane_displayfile" ] && break; sleep 0.1; done
tolvane_display=$(tr -d '\n' <"$tolvane_displayfile")
rm -f "$tolvane_displayfile"
[ -n "$tolvane_display" ] || { echo "Xvfb did not start" >&2; return 1; }
export DISPLAY=:$tolvane_display
openbox >/dev/null 2>&1 &
tolvane_openbox_pid=$!

qtwin=${TOLVANE_QT_WIN:?the Qt for Windows prefix}
gccdir=$(dirname "$(x86_64-w64-mingw32-g++-posix -print-libgcc-file-name)")
export WINEPATH="Z:${qtwin//\//\\}\\bin;Z:${gccdir//\//\\};Z:\\usr\\x86_64-w64-mingw32\\lib"

tolvane_wine_stop() {
  wineserver -k >/dev/null 2>&1 || true
  kill "$tolvane_openbox_pid" "$tolvane_xvfb_pid" 2>/dev/null || true
  wait "$tolvane_openbox_pid" "$tolvane_xvfb_pid" 2>/dev/null || true
}
