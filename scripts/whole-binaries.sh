#!/usr/bin/env bash
# whole-binaries.sh [BUILD_DIR] [SEED] [LABEL]: runs the tests of every test
# file built in BUILD_DIR (default build) together in one process, in a
# shuffled order, so that a test that depends on what another test of its
# file left behind fails here (ctest runs each test in a process of its
# own). A program holding several files runs once per file, with that
# file's tests (from its JSON test list). With LABEL, only the programs
# whose tests carry it. The seed is printed; give it again to repeat an
# order. Runs go side by side, JOBS at once, but those that time playing
# against the wall clock (ctest gives them several slots) run afterwards,
# one at a time.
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
# run_one PROGRAM [FILE FILTER]: the program whole, or the tests of one of
# its files.
run_one() {
  local bin="$1" name filter=()
  name="$(basename "$bin")"
  if [ $# -ge 3 ]; then
    name="$name-$(basename "$2" .cpp)"
    filter=(--gtest_filter="$3")
  fi
  # From the folder ctest runs them in.
  if (cd "$BUILD/tests" && timeout "$LIMIT" "$bin" "${filter[@]}" --gtest_shuffle --gtest_random_seed="$SEED" \
        --gtest_brief=1) >"$logs/$name.log" 2>&1; then
    rm -f "$logs/$name.log"
  else
    echo "FAILED: $name (seed $SEED)"
  fi
}
# runs_of PROGRAM FILE...: a line per run, "PROGRAM" alone or
# "PROGRAM<TAB>FILE<TAB>FILTER", the filter naming the file's tests.
runs_of() {
  local bin="$1"; shift
  if [ $# -le 1 ]; then printf '%s\n' "$bin"; return; fi
  local json="$logs/list.$$.$RANDOM.json"
  if ! (cd "$BUILD/tests" && "$bin" --gtest_list_tests --gtest_output=json:"$json") >/dev/null 2>&1; then
    # A program that cannot list its tests fails when run whole, which says why.
    printf '%s\n' "$bin"; return
  fi
  # gtest's list: each suite's "name" at six spaces, each test's at ten,
  # followed by its "file". A list read as no test at all (another layout)
  # runs the program whole rather than not at all.
  local runs
  runs="$(awk -v files="$*" -v bin="$bin" '
    BEGIN { n = split(files, f, " ") }
    /^      "name": / { s = $0; sub(/^ *"name": "/, "", s); sub(/",?$/, "", s); gsub(/\\\//, "/", s); next }
    /^          "name": / { t = $0; sub(/^ *"name": "/, "", t); sub(/",?$/, "", t); gsub(/\\\//, "/", t); next }
    /^          "file": / {
      p = $0; sub(/^ *"file": "/, "", p); sub(/",?$/, "", p); gsub(/\\\//, "/", p)
      k = "-"
      for (i = 1; i <= n; i++) if (substr(p, length(p) - length(f[i]) + 1) == f[i]) k = f[i]
      tests[k] = (k in tests ? tests[k] ":" : "") s "." t
    }
    END { for (k in tests) printf "%s\t%s\t%s\n", bin, k, tests[k] }' "$json")"
  rm -f "$json"
  if [ -n "$runs" ]; then printf '%s\n' "$runs"; else printf '%s\n' "$bin"; fi
}
export -f run_one runs_of
export logs SEED LIMIT BUILD
# Lines of the list: program, ctest slots, labels, "--", its files.
together=() alone=()
while read -r line; do
  read -r name procs rest <<<"$line"
  [ -n "$name" ] && [ -x "$BUILD/bin/$name" ] || continue
  labels="${rest%%--*}" files=""
  [[ "$rest" == *--* ]] && files="${rest#*--}"
  if [ -n "$LABEL" ] && [[ " $labels " != *" $LABEL "* ]]; then continue; fi
  # shellcheck disable=SC2086
  mapfile -t runs < <(runs_of "$BUILD/bin/$name" $files)
  if [ "${procs:-1}" -gt 1 ]; then alone+=("${runs[@]}"); else together+=("${runs[@]}"); fi
done <"$LIST"
echo "whole binaries: ${#together[@]} runs, $JOBS at once, then ${#alone[@]} alone"
# A run's line is kept in a file: a filter can be longer than xargs takes.
mkdir -p "$logs/runs"
run_line() { local a b c; IFS=$'\t' read -r a b c <"$logs/runs/$1"; rm -f "$logs/runs/$1"
  if [ -n "$b" ]; then run_one "$a" "$b" "$c"; else run_one "$a"; fi; }
export -f run_line
i=0
for r in "${together[@]}"; do i=$((i + 1)); printf '%s\n' "$r" >"$logs/runs/t$i"; echo "t$i"; done |
  xargs -r -P "$JOBS" -I{} bash -c 'run_line "$1"' _ {}
i=0
for r in "${alone[@]}"; do i=$((i + 1)); printf '%s\n' "$r" >"$logs/runs/a$i"; run_line "a$i"; done
failed=0
for f in "$logs"/*.log; do
  [ -e "$f" ] || continue
  failed=$((failed + 1))
  echo "=== $(basename "$f" .log) (seed $SEED)"
  grep -E -A8 '^\[  FAILED  \]|Failure|rror|Sanitizer' "$f" | head -80
  tail -5 "$f"
done
if ((failed)); then
  echo "whole binaries: $failed failed with seed $SEED"
  exit 1
fi
echo "whole binaries: all passed with seed $SEED"
