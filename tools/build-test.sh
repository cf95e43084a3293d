#!/usr/bin/env bash
# build-test.sh [target...]: configures and builds the test build in
# build-test/: the default settings (the stand-in's loopback hosts) and the
# stand-in's certificate, which that build trusts. Used by tests/run.sh and
# tools/run-dev.sh.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${VOREL_TEST_BUILD_DIR:-$root/build-test}
jobs=${VOREL_JOBS:-$(nproc)}

cert=$("$root/tools/make-test-cert.sh" "$build/test-cert")
(cd "$root" && cmake --preset test -B "$build" -DVOREL_TRUSTED_CERT="$cert")
if (($# > 0)); then
  cmake --build "$build" -j "$jobs" --target "$@"
else
  cmake --build "$build" -j "$jobs"
fi
