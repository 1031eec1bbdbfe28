#!/usr/bin/env bash
# Installs what is missing, builds and runs the demo project application.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
ensure_packages
"$ROOT/scripts/services.sh" start
eval "$("$ROOT/scripts/services.sh" env)"
BUILD="${BUILD_DIR:-$ROOT/build}"
configure_build "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo
# A fresh working directory: the application creates ./data/default.db there.
RUN_DIR="$(mktemp -d)"
trap 'rm -rf "$RUN_DIR"' EXIT
cd "$RUN_DIR"
# The project's default font file, as a panel ships it.
mkdir -p fnt
ln -s /usr/share/fonts/truetype/wqy/wqy-microhei.ttc fnt/wenquanyiweimihei.ttf
# The pages go to $BUILD/demo-pages as PNG files. With a display the demo
# opens a window and stays until it is closed; without one it ends by itself.
PAGES="$BUILD/demo-pages"
rm -rf "$PAGES"
mkdir -p "$PAGES"
rc=0
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ -z "${ZEL_DEMO_HEADLESS:-}" ]; then
  "$BUILD/bin/tour" --window --pages "$PAGES" || rc=$?
else
  "$BUILD/bin/tour" --pages "$PAGES" || rc=$?
fi
if compgen -G "$PAGES/*.png" >/dev/null; then
  echo "The demo's pages, as pictures, in $PAGES:"
  (cd "$PAGES" && ls -1 ./*.png | sed 's|^\./|  |')
fi
exit "$rc"
