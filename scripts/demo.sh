#!/usr/bin/env bash
# Installs what the demo's build and run need and is missing
# (ZEL_DEMO_PACKAGES: no database server, no clang, no cross compiler),
# builds what the demo needs (the libraries, the window host and its tools,
# the demo and the feature tour, configured without the tests and
# benchmarks; ZEL_DEMO_BUILD_ALL=1 builds everything, tests and benchmarks
# too, and needs the packages of scripts/test.sh) and runs the demo (a small
# plant panel), then the feature tour with its output in its own log. It
# says how long the build and the run took.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
say() { echo "demo.sh: $*"; }
say "checking the Debian packages the demo needs"
ensure_packages "${ZEL_DEMO_PACKAGES[@]}"
BUILD="${BUILD_DIR:-$ROOT/build}"
TARGETS=(--target demo tour zel-sim zel-lvgl-shot)
PARTS=(-DZEL_BUILD_TESTS=OFF -DZEL_BUILD_BENCH=OFF)
what="the libraries, the window host, the demo and the tour"
if [ -n "${ZEL_DEMO_BUILD_ALL:-}" ]; then
  TARGETS=()
  PARTS=(-DZEL_BUILD_TESTS=ON -DZEL_BUILD_BENCH=ON)
  what="everything, tests and benchmarks included"
fi
say "configuring the build in $BUILD"
build_started=$SECONDS
cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZEL_BUILD_EXAMPLES=ON "${PARTS[@]}"
# The times the README gives, measured from a fresh clone with an empty
# compiler cache (CCACHE_DISABLE=1) and JOBS=2.
say "building $what with $JOBS jobs (from a fresh clone without a compiler cache, two jobs: about 2 min on a fresh Debian 12 machine with two idle cores, about 4 min on two cores of a machine whose other six cores ran builds and tests; ccache makes later builds much shorter)"
cmake --build "$BUILD" -j "$JOBS" "${TARGETS[@]}"
build_took=$((SECONDS - build_started))
say "configured and built in $((build_took / 60)) min $((build_took % 60)) s"
run_started=$SECONDS
# The demo works in its own folder ($BUILD/demo-work, printed first).
# Without a display it visits every page by itself and writes each page and
# dialog to $BUILD/demo-pages as PNG files; with one it opens a window and
# stays until the window is closed.
PAGES="$BUILD/demo-pages"
rm -rf "$PAGES"
mkdir -p "$PAGES"
rc=0
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ -z "${ZEL_DEMO_HEADLESS:-}" ]; then
  say "running the demo in a window"
  "$BUILD/bin/demo" --window || rc=$?
else
  say "running the demo's visit without a display"
  "$BUILD/bin/demo" --pages "$PAGES" || rc=$?
fi
if compgen -G "$PAGES/*.png" >/dev/null; then
  echo "The demo's pages, as pictures, in $PAGES:"
  (cd "$PAGES" && ls -1 ./*.png | sed 's|^\./|  |')
fi
# The feature tour: every part of the runtime exercised, headless, in a
# fresh folder (it creates ./data there).
say "running the feature tour"
TOUR_DIR="$(mktemp -d)"
trap 'rm -rf "$TOUR_DIR"' EXIT
mkdir -p "$TOUR_DIR/fnt"
ln -s /usr/share/fonts/truetype/wqy/wqy-microhei.ttc "$TOUR_DIR/fnt/wenquanyiweimihei.ttf"
cd "$TOUR_DIR"
tour_rc=0
"$BUILD/bin/tour" --pages "$BUILD/tour-pages" > "$BUILD/tour.log" 2>&1 || tour_rc=$?
echo "The feature tour: $(grep "^tour: " "$BUILD/tour.log" | tail -n 1) (output in $BUILD/tour.log)"
if [ "$rc" -eq 0 ]; then rc=$tour_rc; fi
run_took=$((SECONDS - run_started))
say "the build took $((build_took / 60)) min $((build_took % 60)) s, the demo and the tour $((run_took / 60)) min $((run_took % 60)) s"
exit "$rc"
