#!/usr/bin/env bash
# package-check.sh: builds the release package with example hosts (the
# "release" preset, in build-package/) and checks it as Debian checks its
# own: lintian with pedantic and informational tags failing, and
# hardening-check on its binary. Control-flow protection is not asked for:
# Debian 12's build flags do not give it.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$root/build-package
jobs=${VOREL_JOBS:-$(nproc)}

"$root/tools/install-deps.sh"
cd "$root"
cmake --preset release -B "$build" \
  -DVOREL_APP_HOST=app.vorel.example -DVOREL_DOMAIN=vorel.example -DVOREL_SECOND_HOST=play.vorel.example
cmake --build "$build" -j "$jobs"
rm -f "$build"/*.deb
cpack --config "$build/CPackConfig.cmake" -B "$build"
debs=("$build"/*.deb)
lintian -I --pedantic --fail-on error,warning,info,pedantic "${debs[@]}"

unpacked=$(mktemp -d)
trap 'rm -rf "$unpacked"' EXIT
dpkg-deb -x "${debs[0]}" "$unpacked"
hardening-check --nocfprotection "$unpacked"/usr/bin/*
echo "package-check: ${debs[*]##*/} passes lintian and hardening-check" >&2
