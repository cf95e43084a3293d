#!/usr/bin/env bash
# The one test command: installs what is missing, builds the test build and
# runs every test (unit tests in parallel, end-to-end tests one at a time)
# inside tools/test-env.sh. Ends with ctest's summary line.
# With -L unit only the unit tests run, without the environment: in
# temporary folders and without a display or a bus (the keyring cases bring
# their own).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${VOREL_TEST_BUILD_DIR:-$root/build-test}
jobs=${VOREL_JOBS:-$(nproc)}

unit_only=0
args=("$@")
for ((i = 0; i < ${#args[@]}; i++)); do
  case ${args[i]} in
    -Lunit | --label-regex=unit) unit_only=1 ;;
    -L | --label-regex) [[ ${args[i + 1]-} == unit ]] && unit_only=1 ;;
  esac
done

"$root/tools/install-deps.sh"
if ((unit_only == 0)); then
  # shellcheck source=tools/standin-port.sh
  . "$root/tools/standin-port.sh"
  standin_preflight tests/run.sh
fi
VOREL_TEST_BUILD_DIR=$build "$root/tools/build-test.sh"
env=("$root/tools/test-env.sh")
((unit_only == 1)) && env+=(--bare)
VOREL_TEST_CERT_DIR=$build/test-cert \
  exec "${env[@]}" ctest --test-dir "$build" --output-on-failure --no-label-summary -j "$jobs" "$@"
