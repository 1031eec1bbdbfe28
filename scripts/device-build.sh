#!/usr/bin/env bash
# The device build: the whole tree for the panel's 32-bit ARM (hard float)
# as the device build (ZEL_DEVICE) with Debian's cross compilers and armhf
# packages (cmake/toolchain-armhf.cmake), then its tests under qemu-arm.
# Everything that runs a program of this build runs inside the device
# sandbox (scripts/device-sandbox.sh): the build itself (it runs a clip
# writer of its own) and ctest, so no test can reboot, re-time or
# re-address this machine.
#
# usage: scripts/device-build.sh [--ci]
#   without options: installs what is missing (the packages of
#     scripts/common.sh, ZEL_DEVICE_PACKAGES among them), builds everything
#     but the benchmarks into build-device ($DEVICE_BUILD_DIR), and runs the
#     emulated suite: every test but those labelled servers (the database
#     test servers, on the machine's network), window (a display) and x11
#     (an X server). Arguments after -- go to ctest.
#   --ci: the three libraries and the test programs labelled "arm" (what
#     differs on 32-bit ARM) only, and those tests.
# Both fail on any compiler warning.
#
# Exit status: 0 built and passed, 77 skipped (the packages cannot be
# installed), anything else a failure.
set -euo pipefail
source "$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/common.sh"
cd "$ROOT"

mode=all
if [ "${1:-}" = "--ci" ]; then mode=ci; shift; fi
if [ "${1:-}" = "--" ]; then shift; fi
say() { echo "device build: $*"; }
started=$SECONDS

if ! (ensure_packages "${ZEL_DEVICE_PACKAGES[@]}"); then
  say "skipped, the packages of the device build cannot be installed"
  exit 77
fi

BUILD="${DEVICE_BUILD_DIR:-$ROOT/build-device}"
mkdir -p "$BUILD"
BUILD="$(cd "$BUILD" && pwd -P)"
CONFIGURE=(cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
  -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/toolchain-armhf.cmake" -DZEL_DEVICE=ON -DZEL_BUILD_BENCH=OFF)
if [ "$mode" = ci ]; then
  CONFIGURE+=(-DZEL_BUILD_EXAMPLES=OFF)
  TARGETS=(--target zel_core zel_assets zel_lvgl zel_arm_tests)
  CTEST=(-L '^arm$')
  what="the libraries and the tests labelled arm"
else
  TARGETS=()
  CTEST=(-LE '^(servers|window|x11)$')
  what="everything but the benchmarks"
fi

# The compilers' output, for the warning check (ccache repeats a cached
# compile's warnings).
log="$BUILD/device-build.log"
say "building $what for armhf in $BUILD with $JOBS jobs, in the device sandbox"
set +e
"$ROOT/scripts/device-sandbox.sh" --write "$BUILD" -- "${CONFIGURE[@]}" >/dev/null
rc=$?
if ((rc == 0)); then
  "$ROOT/scripts/device-sandbox.sh" --write "$BUILD" -- cmake --build "$BUILD" -j "$JOBS" "${TARGETS[@]}" 2>&1 |
    tee "$log"
  rc=${PIPESTATUS[0]}
fi
set -e
if ((rc != 0)); then
  say "the build failed ($rc)"
  exit "$rc"
fi
if grep -q "warning:" "$log"; then
  say "the build has warnings:"
  grep "warning:" "$log" | sort -u
  exit 1
fi
say "built in $((SECONDS - started)) s, no warnings"

tested=$SECONDS
say "running the tests under qemu-arm in the device sandbox"
rc=0
"$ROOT/scripts/device-sandbox.sh" --write "$BUILD" -- \
  ctest --test-dir "$BUILD" --output-on-failure -j "$JOBS" "${CTEST[@]}" "$@" || rc=$?
if ((rc == 129)); then
  say "the sandbox was ended by a reboot inside it (this machine was not touched)"
fi
say "tests took $((SECONDS - tested)) s; $((SECONDS - started)) s in all"
exit "$rc"
