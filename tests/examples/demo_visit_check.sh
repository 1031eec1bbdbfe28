#!/bin/sh
# Runs the demo's scripted visit headless in a fresh folder and checks what
# it reached: every page shown after its navigation click, the set-point
# refused without a login and written after it, the set-point slider
# writing its limits (10 and 95) at its ends, the outlet pump's switch
# turning its coil off and on, the controller's alarm on
# the banner (the running light out) and acknowledged (the active alarms'
# table empty once it ended), a recipe in the controller's registers, a
# recipe file changed elsewhere imported and saved, a recipe cell edited with
# keys typed into its editor, a set-point beyond its limits refused by the
# cell's editor (the message gone at the next try's first key) and the next
# one typed taken whole, a recipe file whose set-point is no plain number
# refused whole on import with a box naming the bad cell's line and column
# and the recipe's records and the controller's values kept, a recipe
# outside its limits not applied (its range on one line in the box), the
# recipes saved as edited, Home's first frame on its return showing the
# level and the set-point, the set-point field's refusals (with the range;
# six Chinese characters: one box, none left after one Close), its
# confirmation and the slider showing the written set-point at once, the
# empty event log's export saying there is nothing to export, and the
# pictures decoding and showing something (demo_visit_expect.sh); and that
# the demo worked in the folder it printed, leaving the one it was started
# from alone; that a restart on the same data (--keep) shows the recipes
# the visit saved; and that its next start removes only the files it
# wrote. Then a visit file with a bad line (status 2, its line
# named) and one whose step does not get what it expects (status 1, the
# step's line and text named).
# usage: demo_visit_check.sh DEMO PNG_PROBE
demo="$1"; probe="$2"
. "$(dirname "$0")/demo_visit_expect.sh"
d=$(mktemp -d) || exit 1
trap 'rm -rf "$d"' EXIT
cd "$d" || exit 1
"$demo" --work work --pages pages > out.txt 2>&1
rc=$?
cat out.txt
fail() { echo "check: $1"; exit 1; }
[ "$rc" -eq 0 ] || fail "exit status $rc"
expect_visit out.txt pages "$probe"
[ "$(head -n 1 out.txt)" = "demo: working folder $d/work (its board files, video clip and data)" ] ||
  fail "the working folder is not named first: $(head -n 1 out.txt)"
for f in board/sys/class/gpio/export plant-clip.mp4 data/default.db data/eventlog.csv; do
  [ -e "work/$f" ] || fail "the working folder holds no $f"
done
[ "$(ls)" = "$(printf 'out.txt\npages\nwork')" ] || fail "written where the demo was started: $(ls | tr '\n' ' ')"
# Started again on the same data (--keep), the demo shows the recipes as the
# visit left them saved: edited in their cells and imported.
printf 'click 465 450\nshot recipes-restarted\nquit\n' > restart.txt
"$demo" --work work --keep --pages restart-pages --replay restart.txt > restart-out.txt 2>&1
rc=$?
cat restart-out.txt
[ "$rc" -eq 0 ] || fail "the restart on the same data: exit status $rc"
saved=$(sed -n 's/^demo: the recipes saved: //p' out.txt)
[ -n "$saved" ] && grep -qxF "demo: the recipes after the restart: $saved" restart-out.txt ||
  fail "the restart on the same data does not show the recipes saved ($saved)"
rm -rf restart.txt restart-out.txt restart-pages
# The next start empties its own folder; a folder it did not make is left
# alone.
mkdir mine && echo keep > mine/notes.txt
"$demo" --work mine --pages mine-pages > mine-out.txt 2>&1
rc=$?
cat mine-out.txt
[ "$rc" -eq 2 ] || fail "a folder of someone else's: exit status $rc, 2 expected"
grep -q "^demo: the working folder $d/mine: holds files the demo did not make" mine-out.txt ||
  fail "a folder of someone else's: no reason given"
[ "$(cat mine/notes.txt)" = keep ] && [ "$(ls -A mine)" = notes.txt ] || fail "a folder of someone else's was touched"

# A user's file and folder beside the demo's own survive its next start,
# which removes only what it wrote (the bad visit file below ends the demo
# before it writes any data).
echo mine > work/notes.txt && mkdir -p work/keep work/data/keep && echo mine > work/keep/a.txt
printf 'shot home\nclick 10\n' > bad.txt
"$demo" --work work --pages bad-pages --replay bad.txt > bad-out.txt 2>&1
rc=$?
cat bad-out.txt
[ "$(cat work/notes.txt work/keep/a.txt)" = "$(printf 'mine\nmine')" ] && [ "$(ls -A work/keep)" = a.txt ] ||
  fail "the next start removed a file of the user's: $(cd work && find . | tr '\n' ' ')"
[ "$(ls -A work/data)" = keep ] || fail "the next start left the earlier run's data: $(ls -A work/data | tr '\n' ' ')"
# A link at one of the demo's names is not the demo's: it refuses to start
# rather than write through it or remove it.
echo theirs > theirs.txt && rm work/plant-clip.mp4 && ln -s ../theirs.txt work/plant-clip.mp4
"$demo" --work work --pages bad-pages --replay bad.txt > link-out.txt 2>&1
rc=$?
cat link-out.txt
[ "$rc" -eq 2 ] || fail "a link at the clip's name: exit status $rc, 2 expected"
grep -q "^demo: the working folder $d/work: holds plant-clip.mp4, which is not a file the demo wrote" link-out.txt ||
  fail "a link at the clip's name: no reason given"
[ "$(cat theirs.txt)" = theirs ] && [ -L work/plant-clip.mp4 ] || fail "a link at the clip's name: written through or removed"
rm work/plant-clip.mp4
[ "$rc" -eq 2 ] || fail "a bad visit file: exit status $rc, 2 expected"
grep -q "^demo: the visit cannot be played: $d/bad.txt:2: not a replay step: click 10$" bad-out.txt ||
  fail "a bad visit file: its line not named"
[ ! -e bad-pages ] || fail "a bad visit file: pictures written"
# No box is open at the start: the shot waits for the login box in vain.
printf '# the first picture\nshot home\nshot login-box\nquit\n' > unmet.txt
"$demo" --work work --pages unmet-pages --replay unmet.txt > unmet-out.txt 2>&1
rc=$?
cat unmet-out.txt
[ "$rc" -eq 1 ] || fail "an unmet step: exit status $rc, 1 expected"
grep -q "^demo: step $d/unmet.txt:3 \"shot login-box\" FAILED: waited in vain for the login box open" unmet-out.txt ||
  fail "an unmet step: its line not named"
[ "$(ls unmet-pages)" = "01-home.png" ] || fail "an unmet step: pictures $(ls unmet-pages)"
