#!/usr/bin/env bash
# whole-binaries.sh [BUILD_DIR] [SEED] [LABEL]: runs every test program built
# in BUILD_DIR (default build) once as a whole, its tests in a shuffled
# order, so that a test that depends on what another test of its program
# left behind fails here (ctest runs each test in a process of its own).
# With LABEL, only the programs whose tests carry it. The seed is printed;
# give it again to repeat an order. Programs run side by side, JOBS at once,
# but those that time playing against the wall clock (ctest gives them
# several slots) run afterwards, one at a time.
set -uo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="$(cd "${1:-$ROOT/build}" && pwd)" || exit 2
SEED="${2:-$(( $(date +%s) % 99999 + 1 ))}"
LABEL="${3:-}"
JOBS="${JOBS:-$(nproc)}"
LIMIT="${ZEL_WHOLE_TIMEOUT:-900}"
LIST="$BUILD/tests/test_programs.txt"
if [ ! -f "$LIST" ]; then
  echo "whole binaries: $LIST is missing (configure $BUILD with the tests on)" >&2
  exit 2
fi
echo "whole binaries: seed $SEED${LABEL:+, label $LABEL} (repeat: $0 $BUILD $SEED${LABEL:+ $LABEL})"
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
# Lines of the list: program, ctest slots, labels.
together=() alone=()
while read -r name procs labels; do
  [ -n "$name" ] && [ -x "$BUILD/bin/$name" ] || continue
  if [ -n "$LABEL" ] && [[ " $labels " != *" $LABEL "* ]]; then continue; fi
  if [ "${procs:-1}" -gt 1 ]; then alone+=("$BUILD/bin/$name"); else together+=("$BUILD/bin/$name"); fi
done <"$LIST"
echo "whole binaries: ${#together[@]} programs, $JOBS at once, then ${#alone[@]} alone"
printf '%s\n' "${together[@]}" | xargs -r -P "$JOBS" -I{} bash -c 'run_one "$@"' _ {}
for bin in "${alone[@]}"; do run_one "$bin"; done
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
