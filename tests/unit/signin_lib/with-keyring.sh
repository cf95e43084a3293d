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
dbus-run-session -- bash -c 'printf %s pw | gnome-keyring-daemon --unlock --components=secrets >/dev/null; exec "$@"' bash "$@"
rc=$?
exit "$rc"
