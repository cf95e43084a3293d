# Sourced by tools/test-env.sh, tools/run-dev.sh and tests/run.sh: how the
# stand-in of the platform gets port 443 on this machine. In a network
# namespace of its own (tools/netns.sh) it needs nothing; otherwise it needs
# root and takes a machine-wide lock, which test runs and development runs
# share.

# True when tools/netns.sh works here.
standin_netns() {
  "$(dirname "${BASH_SOURCE[0]}")/netns.sh" --check 2>/dev/null
}

# standin_preflight <who>: before the long build, so that a run does not stop
# halfway: fails, saying why, when port 443 will need rights that are not at
# hand, and has sudo ask for them now when it is needed.
standin_preflight() {
  local who=$1
  standin_netns && return 0
  ((EUID == 0)) && return 0
  if ! command -v sudo >/dev/null; then
    printf '%s: no network namespace here (unshare refused), so the stand-in needs root for port 443: run as root or install sudo\n' "$who" >&2
    return 1
  fi
  printf '%s: no network namespace here (unshare refused), so the stand-in takes port 443 through sudo\n' "$who" >&2
  sudo -v
}

# standin_lock <who>: holds the machine-wide lock of port 443 on descriptor 9
# (waiting for it, with a line saying so) until the shell ends.
standin_lock() {
  local who=$1 lock=/tmp/desk-test-env.lock
  # Read-only is enough for flock, for a lock file another user made.
  { exec 9>>"$lock"; } 2>/dev/null || { exec 9<"$lock"; } 2>/dev/null || return 0
  if ! flock -n 9; then
    printf '%s: port 443 is in use by another test run or development run; waiting for it\n' "$who" >&2
    flock 9
  fi
}

# standin_start <cert> <key> <ready file> <log file> <seconds>: starts the
# stand-in on port 443, through the caller's as_root (empty, or sudo) and
# without the lock's descriptor, and sets standin_pid. Fails, showing the
# stand-in's log, when it is not ready within the seconds given.
# shellcheck disable=SC2154 # as_root is the caller's
standin_start() {
  local cert=$1 key=$2 ready=$3 out=$4 seconds=$5
  "${as_root[@]}" "$(command -v python3)" "$(dirname "${BASH_SOURCE[0]}")/../tests/e2e/standin.py" \
    --cert "$cert" --key "$key" --port 443 --ready-file "$ready" --exit-with $$ \
    >"$out" 2>&1 </dev/null 9>&- &
  standin_pid=$!
  if ! wait_for "$standin_pid" "$seconds" test -s "$ready"; then
    log "the stand-in did not start:"
    sed 's/^/  /' "$out" >&2
    return 1
  fi
}
