#!/usr/bin/env bash
# unprivileged-unit-tests.sh [ctest arguments]: run as root (CI), runs the
# unit tests once more as a user without root ("nobody"), so that a test
# that passes only with root's powers fails here. That user builds and tests
# a copy of the checkout in a temporary folder of its own (the build bakes
# in its absolute paths, and root's tree stays untouched); build folders and
# .git are not copied. VOREL_JOBS is passed on.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
user=nobody
if ((EUID != 0)); then
  echo "unprivileged-unit-tests: run as root; as $(id -un) run tests/run.sh -L unit" >&2
  exit 2
fi
uid=$(id -u "$user")
gid=$(id -g "$user")

work=$(mktemp -d /tmp/vorel-unprivileged.XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir "$work/tree" "$work/home"
tar -C "$root" --exclude=./.git --exclude='./build-*' -cf - . | tar -C "$work/tree" -xf -
chown -R "$uid:$gid" "$work/tree" "$work/home"
chmod 0755 "$work"

echo "unprivileged-unit-tests: unit tests as $user (uid $uid) in $work/tree" >&2
setpriv --reuid="$uid" --regid="$gid" --clear-groups --reset-env -- \
  env HOME="$work/home" VOREL_JOBS="${VOREL_JOBS:-$(nproc)}" ${CMAKE_CXX_COMPILER_LAUNCHER:+CMAKE_CXX_COMPILER_LAUNCHER="$CMAKE_CXX_COMPILER_LAUNCHER"} \
  "$work/tree/tests/run.sh" -L unit "$@"
