#!/bin/sh
# Runs the demo's scripted visit headless in a fresh folder and checks what
# it reached: every page shown after its navigation click, the set-point
# refused without a login and written after it, the outlet pump's switch
# turning its coil off and on, the controller's alarm on
# the banner and acknowledged, a recipe in the controller's registers, and
# the pictures decoding and showing something.
# usage: demo_visit_check.sh DEMO PNG_PROBE
demo="$1"; probe="$2"
d=$(mktemp -d) || exit 1
trap 'rm -rf "$d"' EXIT
cd "$d" || exit 1
font=/usr/share/fonts/truetype/wqy/wqy-microhei.ttc
if [ -f "$font" ]; then mkdir -p fnt && ln -s "$font" fnt/wenquanyiweimihei.ttf; fi
"$demo" --pages pages > out.txt 2>&1
rc=$?
cat out.txt
fail() { echo "check: $1"; exit 1; }
[ "$rc" -eq 0 ] || fail "exit status $rc"
for page in trends alarms recipes media home; do
  grep -q "^demo: step \"navigation to $page\" done" out.txt || fail "the click did not show the $page page"
done
grep -q '^demo: step "navigation to \$PageSetting" done' out.txt || fail "the click did not show the settings menu"
grep -q '^demo: set-point write refused without login: the controller holds \([0-9]*\) (was \1)' out.txt ||
  fail "the set-point was not refused without a login"
grep -q '^demo: set-point written after login' out.txt || fail "the set-point was not written after the login"
for state in off on; do
  grep -q "^demo: outlet pump switched $state: coil 1 reads" out.txt || fail "the outlet pump's switch did not turn its coil $state"
done
grep -q '^demo: the alarm banner shows ".*pump fault' out.txt || fail "the pump fault did not reach the banner"
grep -q '^demo: the pump fault is acknowledged' out.txt || fail "the pump fault was not acknowledged"
grep -q '^demo: recipe "Fill" reached the controller: set-point 85, inlet 90, outlet 30' out.txt ||
  fail "the recipe did not reach the controller"
n=$(ls pages/*.png 2>/dev/null | wc -l)
[ "$n" -ge 12 ] || fail "$n pictures written, 12 or more expected"
"$probe" pages/*.png || fail "a picture shows nothing"
