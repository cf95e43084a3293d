#!/usr/bin/env bash
# The one test command: installs what is missing, builds the test build and
# runs every test (unit tests in parallel, end-to-end tests one at a time)
# inside tools/test-env.sh. Ends with ctest's summary line.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${VOREL_TEST_BUILD_DIR:-$root/build-test}
jobs=${VOREL_JOBS:-$(nproc)}

"$root/tools/install-deps.sh"
VOREL_TEST_BUILD_DIR=$build "$root/tools/build-test.sh"
VOREL_TEST_CERT_DIR=$build/test-cert \
  exec "$root/tools/test-env.sh" ctest --test-dir "$build" --output-on-failure --no-label-summary -j "$jobs" "$@"
