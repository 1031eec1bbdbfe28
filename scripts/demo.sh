#!/usr/bin/env bash
# Installs what is missing, builds and runs the demo (a small plant panel),
# then the feature tour with its output in its own log.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
ensure_packages
"$ROOT/scripts/services.sh" start
eval "$("$ROOT/scripts/services.sh" env)"
BUILD="${BUILD_DIR:-$ROOT/build}"
configure_build "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo
# Fresh working directories: each program creates ./data there.
RUN_DIR="$(mktemp -d)"
TOUR_DIR="$(mktemp -d)"
trap 'rm -rf "$RUN_DIR" "$TOUR_DIR"' EXIT
# The project's default font file, as a panel ships it.
for d in "$RUN_DIR" "$TOUR_DIR"; do
  mkdir -p "$d/fnt"
  ln -s /usr/share/fonts/truetype/wqy/wqy-microhei.ttc "$d/fnt/wenquanyiweimihei.ttf"
done
# Without a display the demo visits every page by itself and writes each
# page and dialog to $BUILD/demo-pages as PNG files; with one it opens a
# window and stays until the window is closed.
PAGES="$BUILD/demo-pages"
rm -rf "$PAGES"
mkdir -p "$PAGES"
rc=0
cd "$RUN_DIR"
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ -z "${ZEL_DEMO_HEADLESS:-}" ]; then
  "$BUILD/bin/demo" --window || rc=$?
else
  "$BUILD/bin/demo" --pages "$PAGES" || rc=$?
fi
if compgen -G "$PAGES/*.png" >/dev/null; then
  echo "The demo's pages, as pictures, in $PAGES:"
  (cd "$PAGES" && ls -1 ./*.png | sed 's|^\./|  |')
fi
# The feature tour: every part of the runtime exercised, headless.
cd "$TOUR_DIR"
tour_rc=0
"$BUILD/bin/tour" --pages "$BUILD/tour-pages" > "$BUILD/tour.log" 2>&1 || tour_rc=$?
echo "The feature tour: $(grep "^tour: " "$BUILD/tour.log" | tail -n 1) (output in $BUILD/tour.log)"
if [ "$rc" -eq 0 ]; then rc=$tour_rc; fi
exit "$rc"
