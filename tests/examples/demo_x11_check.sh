#!/bin/sh
# Runs the demo in a real X11 window (an Xvfb server through xvfb-run) with
# the replay file (a click on each navigation button and a shot after each)
# and checks that each click showed its page: the pages shown in order, and
# each shot's navigation bar (which marks the page shown) and the settings
# menu the same, pixel for pixel, as the same replay's shots on SDL's dummy
# driver. Then plays the demo's own visit in the X11 window: it must reach
# what the headless visit reaches, its pictures passing the same checks
# (demo_visit_expect.sh). Exits 77 (skipped) when xvfb-run is not installed.
# usage: demo_x11_check.sh DEMO PNG_PROBE REPLAY VISIT
demo="$1"; probe="$2"; replay="$3"; visit="$4"
command -v xvfb-run > /dev/null || { echo "check: xvfb-run is not installed (Debian package xvfb)"; exit 77; }
. "$(dirname "$0")/demo_visit_expect.sh"
d=$(mktemp -d) || exit 1
trap 'rm -rf "$d"' EXIT
mkdir "$d/x11" "$d/dummy" "$d/visit" || exit 1
fail() { echo "check: $1"; exit 1; }
run() {  # run DIR REPLAY [env...]: the demo in DIR with the replay, bounded
  dir="$1"; file="$2"; shift 2
  (cd "$d/$dir" && env "$@" timeout 90 "$demo" --window --work work --pages pages --replay "$file" > out.txt 2>&1)
  rc=$?
  echo "--- $dir"
  cat "$d/$dir/out.txt"
  [ "$rc" -eq 0 ] || fail "$dir: exit status $rc"
  grep -q '^demo: the panel is up' "$d/$dir/out.txt" || fail "$dir: the window did not open"
}
# -a: a free display number; the screen holds the 800x480 window at scale 1.
run dummy "$replay" SDL_VIDEODRIVER=dummy
run x11 "$replay" xvfb-run -a -s "-screen 0 1024x768x24" env SDL_VIDEODRIVER=x11
for dir in dummy x11; do
  shown=$(sed -n 's/^demo: page \([a-z]*\) shown$/\1/p' "$d/$dir/out.txt" | tr '\n' ' ')
  [ "$shown" = "home trends alarms recipes media home " ] || fail "$dir: pages shown: $shown"
done
n=0
for page in trends alarms recipes media home settings; do
  n=$((n + 1))
  shot="0$n-$page.png"
  for dir in dummy x11; do [ -s "$d/$dir/pages/$shot" ] || fail "$dir: no shot of the $page page"; done
  "$probe" "$d/x11/pages/$shot" || fail "the $page shot shows nothing"
  [ "$page" = settings ] && continue
  "$probe" --same 0 420 800 60 "$d/dummy/pages/$shot" "$d/x11/pages/$shot" ||
    fail "after the click on $page the window's navigation bar is not the one of the $page page"
done
"$probe" --same 0 0 800 480 "$d/dummy/pages/06-settings.png" "$d/x11/pages/06-settings.png" ||
  fail "the window does not show the settings menu"
echo "check: the X11 window showed every page"

run visit "$visit" xvfb-run -a -s "-screen 0 1024x768x24" env SDL_VIDEODRIVER=x11
expect_visit "$d/visit/out.txt" "$d/visit/pages" "$probe"
echo "check: the X11 window played the demo's visit as the headless visit does"
