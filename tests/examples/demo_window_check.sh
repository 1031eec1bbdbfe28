#!/bin/sh
# Runs the demo in a window on SDL's dummy video driver with the replay file
# (a click on each navigation button) and checks that each click showed its
# page, in order, and that the window closed with status 0.
# usage: demo_window_check.sh DEMO REPLAY
demo="$1"; replay="$2"
d=$(mktemp -d) || exit 1
trap 'rm -rf "$d"' EXIT
cd "$d" || exit 1
SDL_VIDEODRIVER=dummy "$demo" --window --replay "$replay" > out.txt 2>&1
rc=$?
cat out.txt
shown=$(sed -n 's/^demo: page \([a-z]*\) shown$/\1/p' out.txt | tr '\n' ' ')
[ "$shown" = "home trends alarms recipes media home " ] || { echo "check: pages shown: $shown"; exit 1; }
[ -s settings.png ] || { echo "check: no shot of the settings menu"; exit 1; }
[ "$rc" -eq 0 ] || { echo "check: exit status $rc"; exit 1; }
