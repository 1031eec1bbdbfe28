#!/bin/sh
# Runs the feature tour in a window on SDL's dummy video driver with the replay file
# and checks what the steps reached: the second page opened, the typed text,
# the shot, the way back, and the exit status.
# usage: tour_window_check.sh TOUR REPLAY
tour="$1"; replay="$2"
d=$(mktemp -d) || exit 1
trap 'rm -rf "$d"' EXIT
cd "$d" || exit 1
SDL_VIDEODRIVER=dummy "$tour" --window --replay "$replay" > out.txt 2>&1
rc=$?
cat out.txt
grep -q '^tour: page second opened' out.txt || { echo "check: the click did not open the second page"; exit 1; }
grep -q '^tour: back home; the field read "zel 1"' out.txt || { echo "check: the typed text did not arrive"; exit 1; }
[ -s second-page.png ] || { echo "check: no shot of the second page"; exit 1; }
[ "$rc" -eq 0 ] || { echo "check: exit status $rc"; exit 1; }
