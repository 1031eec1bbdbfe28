#!/bin/sh
# Runs the demo in a window on SDL's dummy video driver with the replay file
# (a click on each navigation button) and checks that each click showed its
# page, in order, and that the window closed with status 0 and the visit's
# last line. Then closes the window while a step waits (SDL turns a
# termination signal into the same event as a click on the window's close
# button): the visit did not end, and the last line and the status say so.
# usage: demo_window_check.sh DEMO REPLAY
demo="$1"; replay="$2"
d=$(mktemp -d) || exit 1
trap 'rm -rf "$d"' EXIT
cd "$d" || exit 1
fail() { echo "check: $1"; exit 1; }
SDL_VIDEODRIVER=dummy "$demo" --window --work work --pages pages --replay "$replay" > out.txt 2>&1
rc=$?
cat out.txt
shown=$(sed -n 's/^demo: page \([a-z]*\) shown$/\1/p' out.txt | tr '\n' ' ')
[ "$shown" = "home trends alarms recipes media home " ] || fail "pages shown: $shown"
[ -s pages/06-settings.png ] || fail "no shot of the settings menu"
[ "$rc" -eq 0 ] || fail "exit status $rc"
[ "$(tail -n 1 out.txt)" = "demo: the visit ended well" ] || fail "the last line: $(tail -n 1 out.txt)"

# No box opens: the second shot waits (up to 15 s) while the window closes.
printf 'shot home\nshot login-box\nquit\n' > waits.txt
SDL_VIDEODRIVER=dummy "$demo" --window --work work --pages waits-pages --replay waits.txt > waits-out.txt 2>&1 &
pid=$!
i=0
until grep -q '^demo: wrote .*01-home.png' waits-out.txt; do
  i=$((i + 1))
  [ "$i" -lt 600 ] || { kill "$pid"; fail "the first picture never came"; }
  sleep 0.05
done
kill -TERM "$pid"
wait "$pid"
rc=$?
cat waits-out.txt
[ "$rc" -eq 1 ] || fail "a window closed during the visit: exit status $rc, 1 expected"
[ "$(tail -n 1 waits-out.txt)" = "demo: the window was closed at step $d/waits.txt:2 \"shot login-box\": the visit did NOT end" ] ||
  fail "a window closed during the visit: the last line: $(tail -n 1 waits-out.txt)"
