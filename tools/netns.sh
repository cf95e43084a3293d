#!/usr/bin/env bash
# netns.sh <command...>: runs the command in a network namespace of its own,
# with loopback up and every port open to the caller (the stand-in takes
# 443), under the caller's own user and group ids, so that the desktop's
# display and session bus (file-system sockets) take it as before. Without
# root the namespace comes from a user namespace; the caller's supplementary
# groups are not mapped into it.
# netns.sh --check: exit status 0 when the kernel allows this here.
set -euo pipefail

self=$(readlink -f "${BASH_SOURCE[0]}")
export PATH=$PATH:/usr/sbin:/sbin

if [[ ${1-} == --inside ]]; then
  # Root of the new namespaces here: real root, or root of the user namespace.
  uid=$2 gid=$3
  shift 3
  ip link set lo up
  echo 0 >/proc/sys/net/ipv4/ip_unprivileged_port_start
  if ((uid == 0)); then
    exec "$@"
  fi
  # Back to the caller's own ids, in a user namespace nested in the first.
  exec unshare --user --map-user="$uid" --map-group="$gid" -- "$@"
fi

if [[ ${1-} == --check ]]; then
  set -- true
elif (($# == 0)); then
  echo "usage: tools/netns.sh <command...> | --check" >&2
  exit 2
fi
if ((EUID == 0)); then
  ns=(unshare --net)
else
  ns=(unshare --user --map-root-user --net)
fi
exec "${ns[@]}" -- "$self" --inside "$(id -u)" "$(id -g)" "$@"
