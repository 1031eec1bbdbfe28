#!/bin/sh
# Runs the demo's scripted visit headless in a fresh folder and checks what
# it reached: every page shown after its navigation click, the set-point
# refused without a login and written after it, the outlet pump's switch
# turning its coil off and on, the controller's alarm on
# the banner and acknowledged, a recipe in the controller's registers, a
# recipe's set-point beyond its register refused with the controller's kept, and
# the pictures decoding and showing something. Then a visit file with a bad
# line (status 2, its line named) and one whose step does not get what it
# expects (status 1, the step's line and text named).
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
  grep -q "^demo: step .*\"click [0-9]* 450\" done: page $page shown" out.txt ||
    fail "the click did not show the $page page"
done
grep -q '^demo: step .*"click 731 450" done: page \$PageSetting shown' out.txt ||
  fail "the click did not show the settings menu"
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
grep -q '^demo: recipe "Fill" applied: no (refused: Setpoint)$' out.txt ||
  fail "the recipe's set-point beyond its register was not reported refused"
grep -q '^demo: set-point 77777 refused: the controller holds 85 (was 85)$' out.txt ||
  fail "the controller did not keep its set-point"
n=$(ls pages/*.png 2>/dev/null | wc -l)
[ "$n" -eq 19 ] || fail "$n pictures written, 19 expected"
"$probe" pages/*.png || fail "a picture shows nothing"

printf 'shot home\nclick 10\n' > bad.txt
"$demo" --pages bad-pages --replay bad.txt > bad-out.txt 2>&1
rc=$?
cat bad-out.txt
[ "$rc" -eq 2 ] || fail "a bad visit file: exit status $rc, 2 expected"
grep -q '^demo: the visit cannot be played: bad.txt:2: not a replay step: click 10$' bad-out.txt ||
  fail "a bad visit file: its line not named"
[ ! -e bad-pages ] || fail "a bad visit file: pictures written"
# No box is open at the start: the shot waits for the login box in vain.
printf '# the first picture\nshot home\nshot login-box\nquit\n' > unmet.txt
"$demo" --pages unmet-pages --replay unmet.txt > unmet-out.txt 2>&1
rc=$?
cat unmet-out.txt
[ "$rc" -eq 1 ] || fail "an unmet step: exit status $rc, 1 expected"
grep -q '^demo: step unmet.txt:3 "shot login-box" FAILED: waited in vain for the login box open' unmet-out.txt ||
  fail "an unmet step: its line not named"
[ "$(ls unmet-pages)" = "01-home.png" ] || fail "an unmet step: pictures $(ls unmet-pages)"
