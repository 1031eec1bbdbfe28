#!/usr/bin/env bash
# Installs what is missing, starts the test servers, builds and runs the tests.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
ensure_packages
"$ROOT/scripts/services.sh" start
eval "$("$ROOT/scripts/services.sh" env)"
BUILD="${BUILD_DIR:-$ROOT/build}"
configure_build "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo
cd "$BUILD"
ctest --output-on-failure -j "$JOBS" "$@"
