#!/usr/bin/env bash
# The device build: the whole tree for the panel's 32-bit ARM (hard float)
# as the device build (ZEL_DEVICE) with Debian's cross compilers and armhf
# packages (cmake/toolchain-armhf.cmake), then its tests under qemu-arm.
# Everything that runs a program of this build runs inside the device
# sandbox (scripts/device-sandbox.sh): the build itself (it runs a clip
# writer of its own) and ctest, so no test can reboot, re-time or
# re-address this machine. What the sandbox may write (the build folder and
# a compiler cache of the device build's own) is never used outside it:
# this script's own steps open nothing in those folders.
#
# usage: scripts/device-build.sh [--ci] [-- CTEST-ARGS...]
#   without --ci: installs what is missing (ZEL_DEVICE_PACKAGES of
#     scripts/common.sh, and qemu-user-binfmt before Linux 6.7), builds
#     everything but the benchmarks into build-device ($DEVICE_BUILD_DIR)
#     and runs the emulated suite: every test but those labelled
#       servers  needs the database test servers, which listen on this
#                machine's network (the sandbox has its own);
#       clients  loads the MySQL and PostgreSQL client libraries, which have
#                no armhf package that installs beside the host's;
#       x11      needs an X server.
#   --ci: the three libraries and the test programs labelled "arm" (what
#     differs on 32-bit ARM) only, and those tests, in build-device-ci: a
#     folder of its own, so that no test program of a whole build, left
#     behind and older than the libraries, is listed by ctest there.
# Both fail on any compiler warning. DEVICE_CCACHE_DIR: the compiler cache
# of the device build, used only in the sandbox (default
# ~/.cache/zel-device-ccache).
#
# Exit status: 0 built and passed, 77 skipped (the packages cannot be
# installed), anything else a failure.
set -euo pipefail
source "$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/common.sh"

say() { echo "device build: $*"; }

main() {
  local mode=all started=$SECONDS
  if [ "${1:-}" = "--ci" ]; then mode=ci; shift; fi
  if [ "${1:-}" = "--" ]; then shift; fi
  cd "$ROOT"

  # Before Linux 6.7 the sandbox cannot register the emulator for ARM
  # programs itself (binfmt handlers belong to the machine then), and the
  # tests that start one need the machine's handler: qemu-user-binfmt
  # registers it (Debian 12's own kernel is 6.1).
  local packages=("${ZEL_DEVICE_PACKAGES[@]}") kernel
  kernel="$(uname -r)"
  if (( $(echo "$kernel" | cut -d. -f1) * 1000 + $(echo "$kernel" | cut -d. -f2 | tr -cd '0-9') < 6007 )); then
    packages+=(qemu-user-binfmt)
  fi
  if ! (ensure_packages "${packages[@]}"); then
    say "skipped, the packages of the device build cannot be installed"
    exit 77
  fi

  # The compiler cache of the sandbox: the machine's own cache (whose
  # configuration names commands its compiles run) is not shown to it.
  local cache="${DEVICE_CCACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/zel-device-ccache}"
  mkdir -p "$cache"

  local default_build=build-device
  if [ "$mode" = ci ]; then default_build=build-device-ci; fi
  local build="${DEVICE_BUILD_DIR:-$ROOT/$default_build}"
  mkdir -p "$build"
  build="$(cd "$build" && pwd -P)"
  local configure=(cmake -S "$ROOT" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
    -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/toolchain-armhf.cmake" -DZEL_DEVICE=ON -DZEL_BUILD_BENCH=OFF)
  local targets=() tests what
  if [ "$mode" = ci ]; then
    configure+=(-DZEL_BUILD_EXAMPLES=OFF)
    targets=(--target zel_core zel_assets zel_lvgl zel_arm_tests)
    tests=(-L '^arm$')
    what="the libraries and the tests labelled arm"
  else
    tests=(-LE '^(servers|clients|x11)$')
    what="everything but the benchmarks"
  fi

  # The compilers' output, for the warning check (ccache repeats a cached
  # compile's warnings).
  # (Kept outside the folders the sandbox writes.)
  local log rc
  log="$(mktemp)"
  trap 'rm -f "$log"' EXIT
  local sandbox=("$ROOT/scripts/device-sandbox.sh" --write "$build" --write "$cache" -- env CCACHE_DIR="$cache")
  say "building $what for armhf in $build with $JOBS jobs, in the device sandbox"
  set +e
  "${sandbox[@]}" "${configure[@]}" >/dev/null
  rc=$?
  if ((rc == 0)); then
    "${sandbox[@]}" cmake --build "$build" -j "$JOBS" "${targets[@]}" 2>&1 | tee "$log"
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

  local tested=$SECONDS
  say "running the tests under qemu-arm in the device sandbox"
  # Without CI: the servers' tests left in (parts of mixed programs) skip,
  # since no server is reachable from the sandbox.
  rc=0
  "$ROOT/scripts/device-sandbox.sh" --write "$build" -- env -u CI \
    ctest --test-dir "$build" --output-on-failure -j "$JOBS" "${tests[@]}" "$@" || rc=$?
  say "tests took $((SECONDS - tested)) s; $((SECONDS - started)) s in all"
  exit "$rc"
}

main "$@"
