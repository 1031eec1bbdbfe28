#!/usr/bin/env bash
# Makes the README's pictures of the demo: runs its scripted visit into a
# temporary folder and writes four of its pages at half size to OUTDIR
# (default docs/images). Needs a build (BUILD_DIR, default ./build).
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${BUILD_DIR:-$ROOT/build}"
OUT="$(mkdir -p "${1:-$ROOT/docs/images}" && cd "${1:-$ROOT/docs/images}" && pwd)"
RUN_DIR="$(mktemp -d)"
trap 'rm -rf "$RUN_DIR"' EXIT
cd "$RUN_DIR"
"$BUILD/bin/demo" --work work --pages pages > visit.log 2>&1 || { cat visit.log; exit 1; }
for name in home-alarm trends alarms-active recipes-applied; do
  src=$(ls pages/*-"$name".png | head -n 1)
  "$BUILD/bin/png_shrink" "$src" "$OUT/demo-$name.png"
  echo "wrote $OUT/demo-$name.png"
done
