#!/usr/bin/env bash
# run-dev.sh [start address]: builds the test build and runs the shell on
# your display against the local stand-in of the platform, which serves the
# panel page on https://app.vorel.localhost/ (port 443, so the stand-in alone
# runs with sudo when you are not root). Closing the window ends both.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${VOREL_TEST_BUILD_DIR:-$root/build-test}
log() { printf 'run-dev: %s\n' "$*" >&2; }

if [[ -z ${DISPLAY:-} && -z ${WAYLAND_DISPLAY:-} ]]; then
  log "no display: run this on a desktop session (or under xvfb-run -a)"
  exit 1
fi

"$root/tools/install-deps.sh"
VOREL_TEST_BUILD_DIR=$build "$root/tools/build-test.sh" vorel-orchid-desk-line

cert_dir=$build/test-cert
state=$(mktemp -d "${TMPDIR:-/tmp}/desk-run-dev.XXXXXX")
standin_pid=""
cleanup() {
  if [[ -n $standin_pid ]]; then
    kill "$standin_pid" 2>/dev/null || true
    wait "$standin_pid" 2>/dev/null || true
  fi
  rm -rf "$state"
}
trap cleanup EXIT
trap 'exit 130' INT TERM HUP

as_root=()
if ((EUID != 0)); then
  command -v sudo >/dev/null || { log "port 443 needs root: run as root or install sudo"; exit 1; }
  as_root=(sudo --)
fi
"${as_root[@]}" "$(command -v python3)" "$root/tests/e2e/standin.py" \
  --cert "$cert_dir/standin-cert.pem" --key "$cert_dir/standin-key.pem" --port 443 \
  --ready-file "$state/ready" --exit-with $$ >"$state/standin.log" 2>&1 &
standin_pid=$!
for _ in $(seq 300); do
  [[ -s $state/ready ]] && break
  kill -0 "$standin_pid" 2>/dev/null || break
  sleep 0.1
done
if [[ ! -s $state/ready ]]; then
  log "the stand-in did not start:"
  sed 's/^/  /' "$state/standin.log" >&2
  exit 1
fi
log "stand-in on https://app.vorel.localhost/ (log: $state/standin.log)"

# In the background so that a signal to this script reaches the shell too.
"$build/src/vorel-orchid-desk-line" "$@" &
shell_pid=$!
trap 'kill -TERM "$shell_pid" 2>/dev/null' INT TERM HUP
while :; do
  rc=0
  wait "$shell_pid" || rc=$?
  kill -0 "$shell_pid" 2>/dev/null || break
done
exit "$rc"
