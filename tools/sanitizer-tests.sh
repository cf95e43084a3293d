#!/usr/bin/env bash
# sanitizer-tests.sh [ctest arguments]: builds the "sanitizers" preset
# (GCC's AddressSanitizer and UndefinedBehaviorSanitizer) in
# build-sanitizers/ and runs the unit tests there, like tests/run.sh -L unit.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
jobs=${VOREL_JOBS:-$(nproc)}

"$root/tools/install-deps.sh"
cd "$root"
cmake --preset sanitizers
cmake --build --preset sanitizers -j "$jobs"
exec "$root/tools/test-env.sh" --bare ctest --preset sanitizers --no-label-summary -j "$jobs" "$@"
