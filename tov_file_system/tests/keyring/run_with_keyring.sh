#!/bin/sh
# Runs a test program in a session bus of its own with a fresh, unlocked
# keyring in a temporary home, the way a desktop session provides the Secret
# Service; nothing of it outlives the run.
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
HOME=$home XDG_DATA_HOME=$home/data XDG_RUNTIME_DIR=$home/run
export HOME XDG_DATA_HOME XDG_RUNTIME_DIR
mkdir -p "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
dbus-run-session -- sh -c '
  printf %s keyring-test-password | gnome-keyring-daemon --unlock --components=secrets >/dev/null
  exec "$0" "$@"' "$@"
