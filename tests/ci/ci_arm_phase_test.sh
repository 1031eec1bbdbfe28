#!/usr/bin/env bash
# CI's time box of its ARM phase (scripts/ci-arm.sh), driven with a stand-in
# for the device build that prints what the real one prints and then hangs
# (a build or test step that would outlast the run) or ends. Each row: what
# the stand-in does, the time given, and the exit status and line expected.
# usage: ci_arm_phase_test.sh PATH-TO-ci-arm.sh
set -uo pipefail
box="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0

# The stand-in: prints its lines, then "hang" (a child of its own that
# keeps the output open, as a compiler or a test program does) or "exit N".
cat >"$work/fake" <<'FAKE'
#!/usr/bin/env bash
touch "$FAKE_RAN"
printf '%b' "$FAKE_LINES"
case "$FAKE_END" in
  hang) sleep 300 & echo $! >"$FAKE_CHILD"; wait ;;
  exit*) exit "${FAKE_END#exit }" ;;
esac
FAKE
chmod +x "$work/fake"

build_lines='[1/177] Building CXX object a.o\n[91/177] Building CXX object b.o\n'
built='[177/177] Linking CXX executable t\ndevice build: built in 42 s, no warnings\n'
test_lines='Test project /b\n    Start   1: A.x\n  1/488 Test   #1: A.x .......   Passed    0.10 sec\n  2/488 Test   #2: A.y .......   Passed    0.20 sec\n'
failed_line='  3/488 Test   #3: A.z .......***Failed    0.30 sec\n'

# name | seconds given | floor | recorded build time (empty: none) | lines | end | status | line expected
rows=(
  "cut during the build|1|0||$build_lines|hang|0|cut at the run's limit during the build \\(at step 91 of 177, .*its tests did not run \\(not a failure\\)"
  "cut before the build's first step|1|0||device build: building\\n|hang|0|cut at the run's limit during the build \\([0-9]"
  "cut during the tests|1|0||$build_lines$built$test_lines|hang|0|cut at the run's limit: built, 2 of 488 tests ran, the rest did not \\(not a failure\\)"
  "a failure before the cut|1|0||$build_lines$built$test_lines$failed_line|hang|1|1 of the tests that ran failed"
  "ran whole|30|0|20|$build_lines$built$test_lines|exit 0|0|ran whole"
  "a build that fails|30|0||$build_lines|exit 2|2|failed \\(status 2\\)"
  "the packages cannot be installed|30|0||device build: skipped, the packages of the device build cannot be installed\\n|exit 77|0|skipped, the packages"
  "not enough time for the build recorded|30|20|600||exit 0|0|skipped: 0 min 30 s are left, and its build alone takes 10 min 0 s"
  "not enough time for the floor|-5|20|||exit 0|0|skipped: 0 min 0 s are left, and its build alone takes 0 min 20 s"
)

for row in "${rows[@]}"; do
  IFS='|' read -r name secs floor recorded lines end want_rc want_line <<<"$row"
  rm -f "$work/ran" "$work/child" "$work/record"
  if [ -n "$recorded" ]; then echo "$recorded" >"$work/record"; fi
  out="$(FAKE_RAN="$work/ran" FAKE_LINES="$lines" FAKE_END="$end" FAKE_CHILD="$work/child" \
    ZEL_CI_ARM_RECORD="$work/record" ZEL_CI_ARM_FLOOR="$floor" \
    "$box" "$secs" -- "$work/fake" 2>&1)"
  rc=$?
  bad=()
  ((rc == want_rc)) || bad+=("status $rc, not $want_rc")
  grep -qE "$want_line" <<<"$out" || bad+=("no line matching: $want_line")
  # Only the skipped rows must not start the phase.
  case "$name" in
    not\ enough*) [ ! -e "$work/ran" ] || bad+=("the phase was started") ;;
    *) [ -e "$work/ran" ] || bad+=("the phase was not started") ;;
  esac
  # A cut phase leaves nothing of itself running (a zombie has ended: not
  # every init reaps at once).
  if [ -s "$work/child" ] && ps -o stat= -p "$(cat "$work/child")" 2>/dev/null | grep -qv '^Z'; then
    bad+=("a process of the cut phase still runs"); kill "$(cat "$work/child")" 2>/dev/null
  fi
  if ((${#bad[@]})); then
    failures=$((failures + 1))
    echo "FAILED: $name: ${bad[*]}"
    echo "$out" | sed 's/^/    /'
  else
    echo "ok: $name"
  fi
done

# The record: a finished build's time; a build cut after more time than the
# record says raises it (the next run with as little time left skips it).
record_after() { # initial record, seconds given, lines, end
  rm -f "$work/record"
  if [ -n "$1" ]; then echo "$1" >"$work/record"; fi
  FAKE_RAN="$work/ran" FAKE_LINES="$3" FAKE_END="$4" FAKE_CHILD="$work/child" \
    ZEL_CI_ARM_RECORD="$work/record" ZEL_CI_ARM_FLOOR=0 "$box" "$2" -- "$work/fake" >/dev/null 2>&1
  cat "$work/record" 2>/dev/null
}
check_record() { # name, got, expected (regular expression)
  if [[ "$2" =~ ^($3)$ ]]; then echo "ok: $1"; else failures=$((failures + 1)); echo "FAILED: $1: record '$2'"; fi
}
check_record "a finished build's time is recorded" "$(record_after 10 30 "$build_lines$built" "exit 0")" 42
check_record "a cut build raises a lower record" "$(record_after 0 1 "$build_lines" hang)" "[1-9][0-9]*"
check_record "a cut build keeps a higher record" "$(record_after 900 1 "$build_lines" hang)" 900

((failures == 0)) || { echo "$failures rows failed"; exit 1; }
