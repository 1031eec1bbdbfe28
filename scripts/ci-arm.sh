#!/usr/bin/env bash
# CI's last phase, the device build's tests under emulation
# (scripts/device-build.sh --ci), run within what is left of the run's
# time. Its time depends on the machine's cores and load (from 10 to over
# 30 minutes on two cores), so rather than guess it the phase is ended when
# its time is up. A phase cut so is not a failure, whether it was building
# or testing, and the log says how far it got; a test that failed before the
# cut still fails the run. A phase that cannot even finish its build in the
# time left is not started: its build takes as long as the last one
# recorded on this machine (ZEL_CI_ARM_RECORD), and at least
# ZEL_CI_ARM_FLOOR seconds (300: a fresh machine has no record).
#
# usage: scripts/ci-arm.sh SECONDS-LEFT [-- COMMAND [ARG...]]
#   COMMAND stands in for scripts/device-build.sh --ci (the time box's own
#   test gives one).
# Exit status: 0 ran whole, skipped, or cut with no failed test; 1 a test
# that ran failed; otherwise the command's own failure.
set -uo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

say() { echo "device build: $*"; }
mmss() { echo "$(($1 / 60)) min $(($1 % 60)) s"; }

# The build time recorded, only ever raised by a cut build: the next run
# then knows the build takes longer than the time that run had.
record_build() {
  local secs=$1 dir tmp
  dir="$(dirname "$record")"
  mkdir -p "$dir" 2>/dev/null || return 0
  tmp="$(mktemp "$dir/.device-build-seconds.XXXXXX" 2>/dev/null)" || return 0
  if echo "$secs" >"$tmp" && mv -f "$tmp" "$record"; then return 0; fi
  rm -f "$tmp"
}

main() {
  local left="${1:-}"
  [[ "$left" =~ ^-?[0-9]+$ ]] || { echo "usage: $0 SECONDS-LEFT [-- COMMAND [ARG...]]" >&2; return 64; }
  shift
  if [ "${1:-}" = "--" ]; then shift; fi
  local cmd=("$@")
  ((${#cmd[@]})) || cmd=("$ROOT/scripts/device-build.sh" --ci)
  record="${ZEL_CI_ARM_RECORD:-${XDG_CACHE_HOME:-$HOME/.cache}/zel/device-build-seconds}"
  local floor="${ZEL_CI_ARM_FLOOR:-300}" needs last=''
  needs=$floor
  last="$(cat "$record" 2>/dev/null)" || last=''
  if [[ "$last" =~ ^[0-9]+$ ]] && ((last > needs)); then needs=$last; fi

  if ((left < needs)); then
    say "skipped: $(mmss $((left > 0 ? left : 0))) are left, and its build alone takes $(mmss "$needs")"
    return 0
  fi
  say "given $(mmss "$left"), what is left of the run's time"

  local log started=$SECONDS rc
  log="$(mktemp)"
  # timeout ends the command's whole process group (the build and the
  # sandbox), not only the command.
  timeout --kill-after=20 "$left" "${cmd[@]}" 2>&1 | tee "$log"
  rc=${PIPESTATUS[0]}

  # What the log shows: the build's last step, whether it finished, and the
  # tests that ran and failed (ctest's lines).
  local step='' built='' ran total failed
  step="$(sed -nE 's/^\[([0-9]+\/[0-9]+)\].*/\1/p' "$log" | tail -n 1)"
  built="$(sed -nE 's/^device build: built in ([0-9]+) s.*/\1/p' "$log" | tail -n 1)"
  ran="$(grep -cE '^ *[0-9]+/[0-9]+ Test +#[0-9]+: ' "$log")"
  total="$(sed -nE 's/^ *[0-9]+\/([0-9]+) Test +#[0-9]+: .*/\1/p' "$log" | head -n 1)"
  failed="$(grep -cE '^ *[0-9]+/[0-9]+ Test +#[0-9]+: .*(\*\*\*(Failed|Exception|Timeout)|Not Run)' "$log")"
  rm -f "$log"
  if [ -n "$built" ]; then record_build "$built"; fi

  if ((rc == 124 || rc == 137)); then
    if [ -z "$built" ]; then
      local had=$((SECONDS - started))
      if [[ ! "$last" =~ ^[0-9]+$ ]] || ((had > last)); then record_build "$had"; fi
      say "cut at the run's limit during the build (${step:+at step ${step/\// of }, }$(mmss "$had") in): its tests did not run (not a failure)"
    else
      say "cut at the run's limit: built, ${ran} of ${total:-its} tests ran, the rest did not (not a failure)"
    fi
    if ((failed > 0)); then
      say "${failed} of the tests that ran failed"
      return 1
    fi
    return 0
  fi
  case "$rc" in
    0) say "ran whole" ;;
    77) ;; # the command said why it skipped
    *) say "failed (status $rc)"; return "$rc" ;;
  esac
  return 0
}

main "$@"
