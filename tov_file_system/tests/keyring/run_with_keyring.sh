#!/bin/sh
# Runs a test program in a session bus of its own with a fresh, unlocked
# keyring in a temporary home, the way a desktop session provides the Secret
# Service. Nothing of it outlives the run: the keyring daemon runs in the
# foreground as a child of the session's shell, which stops it and waits for
# it however the program ends; the session's bus goes with the session.
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
HOME=$home XDG_DATA_HOME=$home/data XDG_RUNTIME_DIR=$home/run
export HOME XDG_DATA_HOME XDG_RUNTIME_DIR
mkdir -p "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
dbus-run-session -- sh -c '
  printf %s keyring-test-password | gnome-keyring-daemon --foreground --unlock --components=secrets >/dev/null &
  keyring=$!
  stop() { kill "$keyring" 2>/dev/null; wait "$keyring" 2>/dev/null; }
  trap "stop; exit 130" INT
  trap "stop; exit 143" TERM
  # The program starts once the daemon owns the Secret Service name.
  tries=0
  until dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
      org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q "boolean true"; do
    tries=$((tries + 1))
    if [ "$tries" -gt 400 ] || ! kill -0 "$keyring" 2>/dev/null; then
      echo "the keyring daemon did not start" >&2
      stop
      exit 1
    fi
    sleep 0.05
  done
  "$0" "$@"
  status=$?
  stop
  exit "$status"' "$@"
