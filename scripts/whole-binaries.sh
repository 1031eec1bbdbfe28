#!/usr/bin/env bash
# whole-binaries.sh [BUILD_DIR] [SEED]: runs every test binary of BUILD_DIR
# (default build) once as a whole, its tests in a shuffled order, so that a
# test that depends on what another test of its program left behind fails
# here (ctest runs each test in a process of its own). The seed is printed;
# give it again to repeat an order. Binaries run side by side, JOBS at once.
set -uo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="$(cd "${1:-$ROOT/build}" && pwd)" || exit 2
SEED="${2:-$(( $(date +%s) % 99999 + 1 ))}"
JOBS="${JOBS:-$(nproc)}"
LIMIT="${ZEL_WHOLE_TIMEOUT:-900}"
echo "whole binaries: seed $SEED (repeat: $0 $BUILD $SEED)"
logs="$(mktemp -d)"
trap 'rm -rf "$logs"' EXIT
run_one() {
  local bin="$1" name
  name="$(basename "$bin")"
  # From the folder ctest runs them in.
  if (cd "$BUILD/tests" && timeout "$LIMIT" "$bin" --gtest_shuffle --gtest_random_seed="$SEED" \
        --gtest_brief=1) >"$logs/$name.log" 2>&1; then
    rm -f "$logs/$name.log"
  else
    echo "FAILED: $name (seed $SEED)"
  fi
}
export -f run_one
export logs SEED LIMIT BUILD
find "$BUILD/bin" -maxdepth 1 -type f -name 'test_*' -perm -u+x | sort |
  xargs -r -P "$JOBS" -I{} bash -c 'run_one "$@"' _ {}
failed=0
for f in "$logs"/*.log; do
  [ -e "$f" ] || continue
  failed=$((failed + 1))
  echo "=== $(basename "$f" .log) (seed $SEED)"
  grep -E '^\[  FAILED  \]|Failure|rror|Sanitizer' "$f" | head -40
  tail -5 "$f"
done
if ((failed)); then
  echo "whole binaries: $failed failed with seed $SEED"
  exit 1
fi
echo "whole binaries: all passed with seed $SEED"
