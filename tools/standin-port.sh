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
