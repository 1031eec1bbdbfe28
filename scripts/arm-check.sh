#!/usr/bin/env bash
# Compiles the board library for the device (32-bit ARM, hard float) without
# linking: its pure-C units, the graphics units that need only the layer's
# headers, the fake SDK and the zlog stand-in, with -Wall -Wextra -Werror,
# so the record layouts the device fixes are checked with 4-byte pointers.
# Nothing is run. Units whose libraries have no armhf headers here are left
# out and named.
#
# Exit status: 0 checked, 77 skipped (the cross packages cannot be
# installed), anything else a failure.
set -euo pipefail
source "$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/common.sh"
cd "$ROOT"

ARM_PACKAGES=(gcc-arm-linux-gnueabihf libc6-dev-armhf-cross)
if ! (ensure_packages "${ARM_PACKAGES[@]}") || ! command -v arm-linux-gnueabihf-gcc >/dev/null; then
  echo "arm check: skipped, ${ARM_PACKAGES[*]} cannot be installed"
  exit 77
fi

BUILD="${ARM_BUILD_DIR:-build-armhf}"
mkdir -p "$BUILD/host-include"
# iniparser's headers are plain C that any target can read; only its folder
# is offered, never the host's whole include folder.
ln -sfn /usr/include/iniparser "$BUILD/host-include/iniparser"
cmake -S "$ROOT" -B "$BUILD" -G Ninja -DZEL_BOARD_ONLY=ON \
  -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/toolchain-armhf.cmake" \
  -DINIPARSER_INCLUDE_DIR="$ROOT/$BUILD/host-include" >/dev/null
cmake --build "$BUILD" -j "$JOBS" --target zel_board_check
echo "arm check: compiled for armhf; left out (no armhf headers for tslib, FFmpeg, json-c): $(cat "$BUILD/arm-left-out.txt")"
