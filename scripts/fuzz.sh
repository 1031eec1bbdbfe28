#!/usr/bin/env bash
# Runs the libFuzzer targets (tests/fuzz) of the clang sanitizer build on
# their seed corpora (tests/fuzz/corpus/NAME).
#   scripts/fuzz.sh NAME SECONDS   one target, e.g. "image" for fuzz_image
#   scripts/fuzz.sh all SECONDS    every target (CI: about 10 s each), JOBS at a time
# The build folder (BUILD_DIR, default build-asan) is configured with clang
# and ZEL_SANITIZE=address when it is not yet. Inputs the fuzzer finds go to a
# scratch folder, never into the committed corpus, and so do the targets'
# own scratch folders (TMPDIR). A crash, leak or hang fails the run and
# prints the input that caused it; an input is taken as hung after 60 s
# (ZEL_FUZZ_INPUT_SECONDS): some correct ones take seconds under ASan on a
# busy machine, which is no fault of the code. A target's own scratch folder
# goes when it ends, however it ends (tests/fuzz/FuzzSupport.h).
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
NAME="${1:-all}"
SECONDS_EACH="${2:-10}"
BUILD="${BUILD_DIR:-$ROOT/build-asan}"
CORPORA="$ROOT/tests/fuzz/corpus"

if [ ! -f "$BUILD/CMakeCache.txt" ] || ! grep -q "CMAKE_CXX_COMPILER:.*clang" "$BUILD/CMakeCache.txt"; then
  cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZEL_BUILD_BENCH=OFF -DZEL_BUILD_EXAMPLES=OFF \
    -DZEL_SANITIZE=address -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
fi

if [ "$NAME" = all ]; then
  mapfile -t NAMES < <(cd "$ROOT/tests/fuzz" && ls fuzz_*.cpp | sed 's/^fuzz_//; s/\.cpp$//')
else
  NAMES=("$NAME")
fi
cmake --build "$BUILD" -j "$JOBS" --target "${NAMES[@]/#/fuzz_}"

SCRATCH="$(mktemp -d)"
trap 'rm -rf "$SCRATCH"' EXIT
mkdir "$SCRATCH/tmp"
export TMPDIR="$SCRATCH/tmp"
export ASAN_OPTIONS="${ASAN_OPTIONS:-halt_on_error=1:detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}"
# One target: its summary (and on failure the log's end and the inputs that
# failed) goes to $SCRATCH/$n.out; the exit status says whether it held.
run_one() {
  local n="$1" bin="$BUILD/bin/fuzz_$1" start runs limits=()
  mkdir -p "$SCRATCH/$n" "$SCRATCH/artifacts-$n"
  start=$(date +%s)
  # The picture decoder's budget in the target is 4 Mpx (16 MB of pixels);
  # with the JPEG reader's 16 MB allowance no allocation may come near 32 MB.
  if [ "$n" = image ]; then limits=(-malloc_limit_mb=32); fi
  # -close_fd_mask=1: the code's own log lines on standard output stay quiet.
  if "$bin" "$SCRATCH/$n" "$CORPORA/$n" -max_total_time="$SECONDS_EACH" -timeout="${ZEL_FUZZ_INPUT_SECONDS:-60}" -rss_limit_mb=2048 \
       "${limits[@]}" -max_len=65536 -close_fd_mask=1 -print_final_stats=1 -artifact_prefix="$SCRATCH/artifacts-$n/" \
       >"$SCRATCH/$n.log" 2>&1; then
    runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$SCRATCH/$n.log" | grep -o '[0-9]*$' || true)
    echo "fuzz_$n: ${runs:-?} runs in $(( $(date +%s) - start ))s, no failure"
  else
    echo "fuzz_$n: FAILED"
    tail -n 60 "$SCRATCH/$n.log"
    for a in "$SCRATCH/artifacts-$n"/*; do
      [ -f "$a" ] || continue
      echo "--- input $(basename "$a") ($(stat -c %s "$a") bytes):"
      od -A x -t x1z -v "$a" | head -n 64
    done
    return 1
  fi
}

# Targets are single-threaded: as many run side by side as there are jobs,
# each for its full time.
for n in "${NAMES[@]}"; do
  while (( $(jobs -rp | wc -l) >= JOBS )); do wait -n || true; done
  ( rc=0; run_one "$n" >"$SCRATCH/$n.out" 2>&1 || rc=$?; echo "$rc" >"$SCRATCH/$n.rc" ) &
done
wait
failed=()
for n in "${NAMES[@]}"; do
  cat "$SCRATCH/$n.out"
  [ "$(cat "$SCRATCH/$n.rc" 2>/dev/null)" = 0 ] || failed+=("$n")
done
if ((${#failed[@]})); then
  echo "fuzz targets failed: ${failed[*]}"
  exit 1
fi
