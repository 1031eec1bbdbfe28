#!/bin/sh
# Runs the demo in a real X11 window (an Xvfb server through xvfb-run) with
# the replay file (a click on each navigation button and a shot after each)
# and checks that each click showed its page: the pages shown in order, and
# each shot's navigation bar (which marks the page shown) and the settings
# menu the same, pixel for pixel, as the same replay's shots on SDL's dummy
# driver. Exits 77 (skipped) when xvfb-run is not installed.
# usage: demo_x11_check.sh DEMO PNG_PROBE REPLAY
demo="$1"; probe="$2"; replay="$3"
command -v xvfb-run > /dev/null || { echo "check: xvfb-run is not installed (Debian package xvfb)"; exit 77; }
d=$(mktemp -d) || exit 1
trap 'rm -rf "$d"' EXIT
mkdir "$d/x11" "$d/dummy" || exit 1
fail() { echo "check: $1"; exit 1; }
run() {  # run DIR [env...]: the demo in DIR with the replay, bounded
  dir="$1"; shift
  (cd "$d/$dir" && env "$@" timeout 90 "$demo" --window --replay "$replay" > out.txt 2>&1)
  rc=$?
  echo "--- $dir"
  cat "$d/$dir/out.txt"
  [ "$rc" -eq 0 ] || fail "$dir: exit status $rc"
  grep -q '^demo: the panel is up' "$d/$dir/out.txt" || fail "$dir: the window did not open"
  shown=$(sed -n 's/^demo: page \([a-z]*\) shown$/\1/p' "$d/$dir/out.txt" | tr '\n' ' ')
  [ "$shown" = "home trends alarms recipes media home " ] || fail "$dir: pages shown: $shown"
}
run dummy SDL_VIDEODRIVER=dummy
# -a: a free display number; the screen holds the 800x480 window at scale 1.
run x11 xvfb-run -a -s "-screen 0 1024x768x24" env SDL_VIDEODRIVER=x11
for page in trends alarms recipes media home settings; do
  for dir in dummy x11; do [ -s "$d/$dir/$page.png" ] || fail "$dir: no shot of the $page page"; done
  "$probe" "$d/x11/$page.png" || fail "the $page shot shows nothing"
done
for page in trends alarms recipes media home; do
  "$probe" --same 0 420 800 60 "$d/dummy/$page.png" "$d/x11/$page.png" ||
    fail "after the click on $page the window's navigation bar is not the one of the $page page"
done
"$probe" --same 0 0 800 480 "$d/dummy/settings.png" "$d/x11/settings.png" ||
  fail "the window does not show the settings menu"
echo "check: the X11 window showed every page"
