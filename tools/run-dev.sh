#!/usr/bin/env bash
# run-dev.sh [start address]: builds the test build and runs the shell on
# your display against the local stand-in of the platform, which serves the
# panel page on https://app.vorel.localhost/ (port 443). Closing the window
# ends both.
#
# Where the kernel allows it, the stand-in and the shell run in a network
# namespace of their own (tools/netns.sh): port 443 needs no root there and
# a test run beside it does not collide. The shell still reaches your
# display and session bus when they are file-system sockets (the usual
# case); a display over TCP or a bus on an abstract socket belongs to the
# network namespace it was made in, so then, as without namespaces, the
# stand-in takes port 443 itself (through sudo when you are not root) under
# the machine-wide lock that test runs take too.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${VOREL_TEST_BUILD_DIR:-$root/build-test}
log() { printf 'run-dev: %s\n' "$*" >&2; }
# shellcheck source=tools/standin-port.sh
. "$root/tools/standin-port.sh"
# shellcheck source=tools/wait-for.sh
. "$root/tools/wait-for.sh"

# True when every display and bus address of the desktop is a file-system
# socket that another network namespace can reach.
desktop_reachable_from_netns() {
  if [[ -n ${DISPLAY:-} ]]; then
    local host=${DISPLAY%%:*} number=${DISPLAY#*:}
    number=${number%%.*}
    [[ -z $host || $host == unix ]] || return 1
    [[ -S /tmp/.X11-unix/X$number ]] || return 1
  fi
  if [[ -n ${DBUS_SESSION_BUS_ADDRESS:-} ]]; then
    local address
    IFS=';' read -ra addresses <<<"$DBUS_SESSION_BUS_ADDRESS"
    for address in "${addresses[@]}"; do
      [[ $address == unix:path=* ]] || return 1
    done
  fi
  return 0
}

# The stand-in and the shell; in the namespace when VOREL_DEV_NETNS is 1.
run() {
  local cert_dir=$build/test-cert state standin_pid="" as_root=() netns=$VOREL_DEV_NETNS
  unset VOREL_DEV_STAGE VOREL_DEV_NETNS
  state=$(mktemp -d "${TMPDIR:-/tmp}/desk-run-dev.XXXXXX")
  cleanup() {
    if [[ -n $standin_pid ]]; then
      kill "$standin_pid" 2>/dev/null || true
      wait "$standin_pid" 2>/dev/null || true
    fi
    rm -rf "$state"
  }
  trap cleanup EXIT
  trap 'exit 130' INT TERM HUP

  if [[ $netns != 1 ]]; then
    standin_lock run-dev
    ((EUID == 0)) || as_root=(sudo --)
  fi
  standin_start "$cert_dir/standin-cert.pem" "$cert_dir/standin-key.pem" "$state/ready" "$state/standin.log" 300 ||
    exit 1
  local where="port 443 of this machine, under the lock"
  [[ $netns == 1 ]] && where="in a network namespace of its own"
  log "stand-in on https://app.vorel.localhost/ ($where; log: $state/standin.log)"

  # In the background so that a signal to this script reaches the shell too.
  "$build/src/vorel-orchid-desk-line" "$@" 9>&- &
  local shell_pid=$! rc
  trap 'kill -TERM "$shell_pid" 2>/dev/null' INT TERM HUP
  while :; do
    rc=0
    wait "$shell_pid" || rc=$?
    kill -0 "$shell_pid" 2>/dev/null || break
  done
  exit "$rc"
}

if [[ ${VOREL_DEV_STAGE:-} == run ]]; then
  run "$@"
fi

if [[ -z ${DISPLAY:-} && -z ${WAYLAND_DISPLAY:-} ]]; then
  log "no display: run this on a desktop session (or under xvfb-run -a)"
  exit 1
fi

netns=0
if standin_netns; then
  if desktop_reachable_from_netns; then
    netns=1
  else
    log "the display or the session bus is not a file-system socket: no network namespace for this run"
  fi
fi

"$root/tools/install-deps.sh"
((netns == 1)) || standin_preflight run-dev.sh
VOREL_TEST_BUILD_DIR=$build "$root/tools/build-test.sh" vorel-orchid-desk-line

export VOREL_DEV_STAGE=run VOREL_DEV_NETNS=$netns VOREL_TEST_BUILD_DIR=$build
if ((netns == 1)); then
  exec "$root/tools/netns.sh" "$root/tools/run-dev.sh" "$@"
fi
exec "$root/tools/run-dev.sh" "$@"
