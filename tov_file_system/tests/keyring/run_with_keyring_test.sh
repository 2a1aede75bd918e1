#!/bin/sh
# The keyring runner leaves nothing behind: the program inside it has a
# working keyring, and once the runner returns, the process that served it
# is gone.
runner=$1
marker=$(mktemp)
trap 'rm -f "$marker"' EXIT
"$runner" sh -c '
  printf %s probe | secret-tool store --label=probe quillet-runner-test probe &&
    [ "$(secret-tool lookup quillet-runner-test probe)" = probe ] || exit 1
  dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.GetConnectionUnixProcessID string:org.freedesktop.secrets |
    sed -n "s/.*uint32 \([0-9]*\).*/\1/p" > "$0"' "$marker" || {
  echo "the program in the runner had no working keyring" >&2
  exit 1
}
keyring=$(cat "$marker")
[ -n "$keyring" ] || { echo "no process served the keyring" >&2; exit 1; }
# Gone for good: not running on its own, and not even waiting, ended, for
# a parent that never reaps it.
if [ -e "/proc/$keyring" ]; then
  echo "the keyring daemon $keyring is left behind: $(cat "/proc/$keyring/stat" 2>/dev/null)" >&2
  exit 1
fi
