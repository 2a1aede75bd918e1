#!/bin/sh
# Runs a test program in a session bus of its own with an unlocked keyring,
# the way a desktop session provides the Secret Service.
exec dbus-run-session -- sh -c '
  printf %s keyring-test-password | gnome-keyring-daemon --unlock --components=secrets >/dev/null
  exec "$0" "$@"' "$@"
