#!/usr/bin/env bash
# test-env.sh <command...>: runs the command inside a complete test
# environment and exits with its exit code:
#   - temporary HOME, TMPDIR and XDG_* folders (XDG_RUNTIME_DIR 0700; the
#     others are left to their defaults under HOME);
#   - a private D-Bus session with gnome-keyring's secret service unlocked
#     (started before any display exists, so a prompt fails instead of waiting);
#   - Xvfb on a free display with openbox as the window manager;
#   - the local HTTPS stand-in of the platform on 127.0.0.1:443 (and [::1]:443).
# All of it runs in a network namespace of its own where the kernel allows
# one (tools/netns.sh): port 443 then needs no root and runs beside each
# other do not collide. Otherwise the stand-in takes the port through sudo
# when not root, under a machine-wide lock shared with tools/run-dev.sh.
# Everything is torn down at the end, daemons that the private bus started
# included (tools/sweep.sh).
#
# test-env.sh --bare <command...>: only the temporary folders, no services:
# for unit tests.
#
# Settings (environment): VOREL_TEST_CERT_DIR (default: the directory of the
# certificate named by VOREL_E2E_SETTINGS, else build-test/test-cert),
# VOREL_TEST_KEEP=1 keeps the temporary folder for a look afterwards.
#
# The command sees: DISPLAY, XAUTHORITY, DBUS_SESSION_BUS_ADDRESS,
# VOREL_E2E_STANDIN (base address of the stand-in's control API),
# VOREL_E2E_CERT (its certificate), VOREL_E2E_STANDIN_LOG, VOREL_TEST_ENV=1.
set -uo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
self="$root/tools/test-env.sh"
# shellcheck source=tools/standin-port.sh
. "$root/tools/standin-port.sh"
# shellcheck source=tools/wait-for.sh
. "$root/tools/wait-for.sh"
wmctrl_up() { wmctrl -m >/dev/null 2>&1; }

log() { printf 'test-env: %s\n' "$*" >&2; }
# log_file <what> <file>: the folder goes at the end, so show the log itself.
log_file() {
  log "$1:"
  sed 's/^/  /' "$2" >&2 2>/dev/null
}

# ---------------------------------------------------------------------------
# Inner part: runs inside dbus-run-session.
inner() {
  # Globals, not locals: the EXIT trap runs after this function returns.
  tmp=$VOREL_TEST_TMP cert=$VOREL_TEST_CERT key=$VOREL_TEST_KEY
  xvfb_pid="" wm_pid="" standin_pid="" keyring_pid="" cmd_pid=""

  teardown() {
    trap - EXIT INT TERM HUP
    if [[ -n $cmd_pid ]]; then
      kill -TERM -- "-$cmd_pid" 2>/dev/null
    fi
    local p
    for p in $standin_pid $wm_pid $xvfb_pid $keyring_pid; do
      kill -TERM "$p" 2>/dev/null
    done
    for p in $standin_pid $wm_pid $xvfb_pid; do
      wait "$p" 2>/dev/null
    done
    if [[ -n $cmd_pid ]] && kill -0 -- "-$cmd_pid" 2>/dev/null; then
      sleep 1
      kill -KILL -- "-$cmd_pid" 2>/dev/null
    fi
    "$root/tools/sweep.sh" "$XDG_RUNTIME_DIR"
  }
  trap teardown EXIT
  trap 'exit 130' INT
  trap 'exit 143' TERM HUP

  # Secret service: a random password creates, unlocks and makes default
  # the "login" collection of the temporary HOME.
  head -c 24 /dev/urandom | base64 | tr -d '\n' |
    gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>"$tmp/keyring.log" ||
    { log_file "gnome-keyring-daemon did not start" "$tmp/keyring.log"; return 1; }
  # --unlock leaves the daemon without its D-Bus name until it is started.
  gnome-keyring-daemon --start --components=secrets >>"$tmp/keyring.log" 2>&1
  local i owner
  for i in $(seq 50); do
    owner=$(dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
      org.freedesktop.DBus.GetConnectionUnixProcessID string:org.freedesktop.secrets 2>/dev/null |
      awk '/uint32/ {print $2}')
    [[ -n $owner ]] && break
    sleep 0.1
  done
  if [[ -z $owner ]]; then
    log "no secret service on the private bus"
    return 1
  fi
  keyring_pid=$owner

  # X server on a free display; the cookie is known before the number is.
  export XAUTHORITY="$tmp/Xauthority"
  local cookie
  cookie=$(mcookie)
  xauth -q -f "$XAUTHORITY" add :0 . "$cookie" 2>/dev/null
  Xvfb -displayfd 5 -screen 0 1920x1080x24 -nolisten tcp -auth "$XAUTHORITY" \
    5>"$tmp/display" >"$tmp/xvfb.log" 2>&1 &
  xvfb_pid=$!
  if ! wait_for "$xvfb_pid" 100 test -s "$tmp/display"; then
    log_file "Xvfb did not start" "$tmp/xvfb.log"
    return 1
  fi
  export DISPLAY=":$(tr -d '[:space:]' <"$tmp/display")"
  xauth -q -f "$XAUTHORITY" add "$DISPLAY" . "$cookie"

  openbox --sm-disable >"$tmp/openbox.log" 2>&1 &
  wm_pid=$!
  # A bound for a busy machine, not a timing: openbox is usually up at once.
  if ! wait_for "$wm_pid" 600 wmctrl_up; then
    log_file "openbox did not start" "$tmp/openbox.log"
    return 1
  fi

  # Port 443: open to us in our own network namespace; otherwise only the
  # stand-in runs with root rights.
  local as_root=()
  if [[ $VOREL_TEST_NETNS != 1 ]] && ((EUID != 0)); then
    if ! command -v sudo >/dev/null; then
      log "port 443 needs root: run as root or install sudo"
      return 1
    fi
    as_root=(sudo --)
  fi
  export VOREL_E2E_STANDIN_LOG="$tmp/standin.log"
  standin_start "$cert" "$key" "$tmp/standin.ready" "$VOREL_E2E_STANDIN_LOG" 200 || return 1

  export VOREL_E2E_STANDIN="https://127.0.0.1:443"
  export VOREL_E2E_CERT="$cert"
  export VOREL_TEST_ENV=1
  unset VOREL_TEST_CERT VOREL_TEST_KEY VOREL_TEST_TMP

  # The command gets its own process group, so that whatever it leaves
  # behind goes with it.
  set -m
  "$@" &
  cmd_pid=$!
  set +m
  trap 'kill -INT -- "-$cmd_pid" 2>/dev/null' INT
  local rc
  while :; do
    wait "$cmd_pid"
    rc=$?
    # wait returns early (above 128) when a trapped signal arrives.
    kill -0 "$cmd_pid" 2>/dev/null || break
  done
  return "$rc"
}

if [[ ${1-} == --inner ]]; then
  shift
  echo $$ >"$VOREL_TEST_TMP/inner.pid"
  inner "$@"
  exit $?
fi

# ---------------------------------------------------------------------------
# Outer part: folders, certificate, lock, then the private bus.
bare=0
if [[ ${1-} == --bare ]]; then
  bare=1
  shift
fi
if (($# == 0)); then
  echo "usage: tools/test-env.sh [--bare] <command...>" >&2
  exit 2
fi

if ((bare == 0)) && [[ -z ${VOREL_TEST_NETNS:-} ]]; then
  if standin_netns; then
    VOREL_TEST_NETNS=1 exec "$root/tools/netns.sh" "$self" "$@"
  fi
  VOREL_TEST_NETNS=0
fi
# The certificate the tested build trusts: named by its e2e settings when
# they are given, else the default test build's.
if [[ -z ${VOREL_TEST_CERT_DIR:-} && -n ${VOREL_E2E_SETTINGS:-} && -r $VOREL_E2E_SETTINGS ]]; then
  VOREL_TEST_CERT_DIR=$(python3 -c 'import json,os,sys; print(os.path.dirname(json.load(open(sys.argv[1]))["trusted_cert"]))' \
    "$VOREL_E2E_SETTINGS" 2>/dev/null)
fi
if ((bare == 0)); then
  cert_dir=${VOREL_TEST_CERT_DIR:-$root/build-test/test-cert}
  cert=$("$root/tools/make-test-cert.sh" "$cert_dir") || exit 1
  key="$cert_dir/standin-key.pem"
fi

# No brand word in the folder's name: tests judge paths by it.
tmp=$(mktemp -d "${TMPDIR:-/tmp}/desk-test-env.XXXXXX") || exit 1
cleanup() {
  if [[ ${VOREL_TEST_KEEP:-} == 1 ]]; then
    log "kept $tmp"
  else
    rm -rf "$tmp"
  fi
}
trap cleanup EXIT

mkdir -p "$tmp/home" "$tmp/run" "$tmp/tmp" \
  "$tmp/home/.config" "$tmp/home/.local/share" "$tmp/home/.cache" "$tmp/home/.local/state"
chmod 700 "$tmp/run" "$tmp/home"

# Port 443 is one per machine outside a namespace: wait for the others.
if ((bare == 0)) && [[ $VOREL_TEST_NETNS != 1 ]]; then
  standin_lock test-env
fi

unset DISPLAY WAYLAND_DISPLAY XAUTHORITY DBUS_SESSION_BUS_ADDRESS SESSION_MANAGER \
  GNOME_KEYRING_CONTROL SSH_AUTH_SOCK XDG_SESSION_TYPE XDG_CURRENT_DESKTOP
export HOME="$tmp/home"
export XDG_RUNTIME_DIR="$tmp/run"
# The other XDG folders follow HOME (~/.config, ~/.local/share, ...), so that
# a test that changes HOME again gets folders of its own too.
unset XDG_CONFIG_HOME XDG_DATA_HOME XDG_CACHE_HOME XDG_STATE_HOME
export TMPDIR="$tmp/tmp"
# No dconf service and no accessibility bus to outlive the run.
export GSETTINGS_BACKEND=memory
export NO_AT_BRIDGE=1

if ((bare == 1)); then
  # No bus at all: nothing may start one of its own either.
  export DBUS_SESSION_BUS_ADDRESS=disabled:
  "$@"
  rc=$?
  "$root/tools/sweep.sh" "$XDG_RUNTIME_DIR"
  exit "$rc"
fi

export VOREL_TEST_NETNS
export VOREL_TEST_TMP="$tmp" VOREL_TEST_CERT="$cert" VOREL_TEST_KEY="$key"

# A signal to this script reaches the inner part, which tears down.
forward() {
  local inner_pid
  inner_pid=$(cat "$tmp/inner.pid" 2>/dev/null) && kill -TERM "$inner_pid" 2>/dev/null
}
trap forward INT TERM HUP
dbus-run-session -- "$self" --inner "$@" 9>&- &
bus_pid=$!
while :; do
  wait "$bus_pid"
  rc=$?
  kill -0 "$bus_pid" 2>/dev/null || break
done
"$root/tools/sweep.sh" "$XDG_RUNTIME_DIR"
exit "$rc"
