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
"$BUILD/bin/demo"
