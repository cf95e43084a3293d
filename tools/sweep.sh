#!/usr/bin/env bash
# sweep.sh <runtime folder>: ends the processes of this user that a run left behind
# (daemons started by its private bus, such as the keyring and the
# accessibility bus): those whose XDG_RUNTIME_DIR is the folder. The
# caller's ancestors and the bus daemons they started themselves are spared.
set -uo pipefail
dir=${1:?usage: tools/sweep.sh <runtime folder>}

spared=()
p=$$
while [[ $p =~ ^[0-9]+$ ]] && ((p > 1)); do
  spared+=("$p")
  p=$(awk '{print $4}' "/proc/$p/stat" 2>/dev/null) || break
done
is_spared() {
  local s
  for s in "${spared[@]}"; do [[ $1 == "$s" ]] && return 0; done
  return 1
}

left() {
  local f pid ppid
  for f in $(grep -lzxF "XDG_RUNTIME_DIR=$dir" /proc/[0-9]*/environ 2>/dev/null); do
    pid=${f#/proc/}
    pid=${pid%/environ}
    is_spared "$pid" && continue
    ppid=$(awk '{print $4}' "/proc/$pid/stat" 2>/dev/null) || continue
    # dbus-run-session ends its own daemon and minds if someone else does.
    if is_spared "$ppid" && [[ $(cat "/proc/$pid/comm" 2>/dev/null) == dbus-daemon ]]; then continue; fi
    echo "$pid"
  done
}

pids=$(left)
[[ -z $pids ]] && exit 0
# shellcheck disable=SC2086
kill -TERM $pids 2>/dev/null
for _ in $(seq 20); do
  pids=$(left)
  [[ -z $pids ]] && exit 0
  sleep 0.1
done
# shellcheck disable=SC2086
kill -KILL $pids 2>/dev/null
exit 0
