#!/bin/bash
# Runs a command inside a private D-Bus session with an unlocked
# gnome-keyring, with a temporary HOME and XDG_RUNTIME_DIR.
set -u
scratch=$(mktemp -d)
sweep=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)/tools/sweep.sh
# The keyring daemon outlives its bus: end it (and any other daemon it had).
trap '"$sweep" "$scratch/run"; rm -rf "$scratch"' EXIT
export HOME="$scratch/home" XDG_RUNTIME_DIR="$scratch/run"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
# No display: a prompt must fail instead of waiting.
unset DISPLAY WAYLAND_DISPLAY
export VOREL_TEST_PRIVATE_KEYRING=1
# The daemon may return before it serves the bus; a call made then starts a
# second daemon through bus activation, whose items differ. So wait until the
# unlocked login collection is the default one (at most about 10 s).
dbus-run-session -- bash -c '
  printf %s pw | gnome-keyring-daemon --unlock --components=secrets >/dev/null
  for _ in $(seq 100); do
    owner=$(dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
      org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null)
    if [[ $owner == *"boolean true"* ]] &&
       dbus-send --session --print-reply --dest=org.freedesktop.secrets /org/freedesktop/secrets \
         org.freedesktop.Secret.Service.ReadAlias string:default 2>/dev/null | grep -q collection/login; then
      break
    fi
    sleep 0.1
  done
  exec "$@"' bash "$@"
rc=$?
exit "$rc"
