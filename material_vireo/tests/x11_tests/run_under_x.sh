#!/usr/bin/env bash
# Runs a test program on a private X server with a real window manager, so
# window states and the clipboard are the system's own (QUILLET_XVFB_DPI sets
# the screen's density). Exits 77 (skipped) where the programs are missing.
set -uo pipefail
for tool in Xvfb openbox xprop xclip; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIPPED: $tool is not installed (scripts/install-deps installs it)"
    exit 77
  fi
done

# The server picks a free display itself and writes its number to fd 3, so
# runs side by side never share one.
display_file=$(mktemp)
Xvfb -displayfd 3 -screen 0 1280x800x24 ${QUILLET_XVFB_DPI:+-dpi "$QUILLET_XVFB_DPI"} -nolisten tcp 3>"$display_file" >/dev/null 2>&1 &
xvfb=$!
openbox_pid=""
cleanup() {
  [ -n "$openbox_pid" ] && kill "$openbox_pid" 2>/dev/null
  kill "$xvfb" 2>/dev/null
  wait 2>/dev/null
}
trap cleanup EXIT
for _ in $(seq 300); do [ -s "$display_file" ] && break; sleep 0.1; done
display=$(tr -dc 0-9 <"$display_file")
rm -f "$display_file"
[ -n "$display" ] || { echo "the X server did not start"; exit 1; }
export DISPLAY=":$display"
# On a loaded machine the server and the window manager can take seconds to
# come up; a window shown before the manager runs may never be exposed.
ready=""
for _ in $(seq 300); do xprop -root >/dev/null 2>&1 && { ready=1; break; }; sleep 0.1; done
[ -n "$ready" ] || { echo "the X server on :$display did not start"; exit 1; }
# The manager runs its start-up command once it manages windows; a window
# mapped before that can be reparented without ever being exposed.
started=$(mktemp -u)
openbox --sm-disable --startup "touch $started" >/dev/null 2>&1 &
openbox_pid=$!
ready=""
for _ in $(seq 300); do [ -e "$started" ] && { ready=1; break; }; sleep 0.1; done
rm -f "$started"
[ -n "$ready" ] || { echo "the window manager did not start"; exit 1; }

# No session bus: on a desktop the user's own would reach its portals and
# keyring from the private server's programs, and with none named libdbus
# looks for one through the X server at each program's start and keeps a
# buffer of the attempt, which the sanitizer tree's leak checker then has to
# match at every exit (starting its symbolizer: about a second of each
# program's close under load).
export DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/bus
QT_QPA_PLATFORM=xcb "$@"
