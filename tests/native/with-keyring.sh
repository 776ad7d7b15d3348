#!/bin/sh
# Runs a test program in a D-Bus session of its own, with gnome-keyring's
# Secret Service unlocked by a test password, and a throw-away home folder.
set -eu
case " $* " in *" --gtest_list_tests "*) exec "$@" ;; esac
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
mkdir -m 700 "$home/run"
export HOME="$home" XDG_RUNTIME_DIR="$home/run" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config"
unset DISPLAY WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS
# The tests start only once the unlocked daemon owns the service's name: a
# call made before that would have the bus start a second, locked daemon,
# whose unlock prompt nobody answers.
dbus-run-session -- sh -c '
  printf %s test-pass | gnome-keyring-daemon --unlock --components=secrets >/dev/null
  for _ in $(seq 100); do
    dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
      org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null |
      grep -q "boolean true" && break
    sleep 0.1
  done
  exec "$@"' sh "$@"
