#!/usr/bin/env bash
# Installs what is missing, starts the test servers, builds and runs the tests.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
ensure_packages
"$ROOT/scripts/services.sh" start
eval "$("$ROOT/scripts/services.sh" env)"
BUILD="${BUILD_DIR:-$ROOT/build}"
# The tests and benchmarks on, whatever an earlier scripts/demo.sh left in
# the same build folder.
configure_build "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZEL_BUILD_TESTS=ON -DZEL_BUILD_BENCH=ON -DZEL_BUILD_EXAMPLES=ON
cd "$BUILD"
ctest --output-on-failure -j "$JOBS" "$@"
