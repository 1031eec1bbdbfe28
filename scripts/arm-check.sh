#!/usr/bin/env bash
# Compiles the board library for the device (32-bit ARM, hard float) without
# linking: every unit of it and of the environment store it stands on, the
# fake SDK and the zlog stand-in, with -Wall -Wextra -Werror, so the record
# layouts the device fixes are checked with 4-byte pointers. Nothing is run.
# A unit under board/src that no source group lists fails the check.
# Then the core's device platform (reboot, clock, zone, network tools) as the
# device build (ZEL_DEVICE) compiles it; the rest of libzel_core is not
# compiled here.
#
# Exit status: 0 checked, 77 skipped (the cross packages cannot be
# installed), anything else a failure.
set -euo pipefail
source "$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/common.sh"
cd "$ROOT"

ARM_PACKAGES=(gcc-arm-linux-gnueabihf libc6-dev-armhf-cross g++-arm-linux-gnueabihf)
if ! (ensure_packages "${ARM_PACKAGES[@]}") || ! command -v arm-linux-gnueabihf-gcc >/dev/null ||
  ! command -v arm-linux-gnueabihf-g++ >/dev/null; then
  echo "arm check: skipped, ${ARM_PACKAGES[*]} cannot be installed"
  exit 77
fi

# The host's headers of the libraries the board library reads (see below).
HEADER_PACKAGES=(pkg-config libiniparser-dev libts-dev libjson-c-dev libavformat-dev libavcodec-dev libavutil-dev
  libswresample-dev libswscale-dev)
ensure_packages "${HEADER_PACKAGES[@]}"

BUILD="${ARM_BUILD_DIR:-build-armhf}"
HOST="$BUILD/host-include"
rm -rf "$HOST"
mkdir -p "$HOST"
# The headers of iniparser, tslib, json-c and FFmpeg are plain C that any
# target can read (FFmpeg's configuration header says only little-endian
# with fast unaligned access, true of the device too); Debian has no armhf
# headers of them without a second architecture. Only their own folders are
# offered, never the host's whole include folder, whose machine headers
# would stand in for the cross sysroot's.
ln -s /usr/include/iniparser "$HOST/iniparser"
ln -s /usr/include/tslib.h "$HOST/tslib.h"
ln -s /usr/include/json-c "$HOST/json-c"
FFMPEG_DIR="$(pkg-config --variable=includedir libavcodec)"
for lib in libavcodec libavformat libavutil libswresample libswscale; do
  ln -s "$FFMPEG_DIR/$lib" "$HOST/$lib"
done
for h in "$HOST"/*; do
  [ -e "$h" ] || { echo "arm check: the host has no headers at $(readlink "$h")"; exit 1; }
done
HOST_ABS="$ROOT/$HOST"
[[ "$HOST" = /* ]] && HOST_ABS="$HOST"
cmake -S "$ROOT" -B "$BUILD" -G Ninja -DZEL_BOARD_ONLY=ON \
  -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/toolchain-armhf.cmake" \
  -DINIPARSER_INCLUDE_DIR="$HOST_ABS" -DTSLIB_INCLUDE_DIR="$HOST_ABS" \
  -DFFMPEG_CHECK_INCLUDE_DIR="$HOST_ABS" -DJSONC_INCLUDE_DIR="$HOST_ABS" >/dev/null
cmake --build "$BUILD" -j "$JOBS" --target zel_board_check
echo "arm check: compiled for armhf, every unit of the board library ($(cat "$BUILD/arm-units.txt") units)"

DEVICE_UNITS=(src/base/DevicePlatform.cpp src/base/internal/LinuxPlatform.cpp src/misc/internal/EthTools.cpp
  src/misc/internal/RouteTable.cpp src/util/internal/RunProgram.cpp)
mkdir -p "$BUILD/device-platform"
for unit in "${DEVICE_UNITS[@]}"; do
  arm-linux-gnueabihf-g++ -std=c++17 -Wall -Wextra -Werror -DZEL_DEVICE=1 -D_FILE_OFFSET_BITS=64 -D_TIME_BITS=64 \
    -DZEL_LIBS_TIME_BITS=32 -I"$ROOT/src" -c "$unit" \
    -o "$BUILD/device-platform/$(basename "$unit" .cpp).o"
done
echo "arm check: compiled for armhf, the core's device platform (${#DEVICE_UNITS[@]} units)"
