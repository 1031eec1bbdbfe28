#!/bin/sh
# Replay files as the demo (headless) and the window host (zel-sim on SDL's
# dummy driver) take them: what they refuse before anything plays (status
# 2, the reason named, a line quoted by at most its first 80 characters,
# whatever its bytes), what fails as it plays (status 1, the line named)
# and what they play (status 0). Each run is bounded: a file that blocks or
# never ends fails the check instead of hanging it.
# usage: replay_inputs_check.sh DEMO ZEL_SIM
demo="$1"; sim="$2"
d=$(mktemp -d) || exit 1
trap 'rm -rf "$d"' EXIT
cd "$d" || exit 1
fail() { echo "check: $1"; exit 1; }

mkdir folder
mkfifo fifo
yes '# a comment line' | head -c 1100000 > big.txt
long=$(printf '%02000d' 0)
printf 'text %s\nquit\n' "$long" > long.txt
printf 'click 1 1\ndrag 0 10 2000000000 10\nquit\n' > huge.txt
printf 'click 800 10\nquit\n' > edge.txt
printf 'wheel -2147483648\nquit\n' > wheel.txt
# 32 bytes, and 35 with three characters of three bytes each: read, but
# with no text field focused they reach nothing.
printf 'text 0123456789abcdef0123456789abcdef\ntext 中文0123456789abcdef0123456789\nquit\n' > text.txt
# A line of 100,000 bytes that are no character's start.
{ printf 'click '; head -c 100000 /dev/zero | tr '\0' '\200'; printf '\nquit\n'; } > stray.txt
printf 'shot ../x\nquit\n' > shot-up.txt
printf 'shot a/b\nquit\n' > shot-folder.txt
printf 'shot /tmp/x\nquit\n' > shot-absolute.txt
printf 'key F12\nquit\n' > f12.txt
printf 'wheel 2\nkey Tab\nquit\n' > ok.txt

# file | status | what the message says (a regular expression)
table='folder|2|: a folder$
fifo|2|: not a regular file$
/dev/zero|2|: not a regular file$
big.txt|2|: larger than 1048576 bytes$
long.txt|2|long.txt:1: a line longer than 1024 bytes: text 0{75}\.\.\.$
huge.txt|2|huge.txt:2: a point outside the 800x480 screen: drag 0 10 2000000000 10$
edge.txt|2|edge.txt:1: a point outside the 800x480 screen: click 800 10$
wheel.txt|2|wheel.txt:1: not a replay step: wheel -2147483648$
stray.txt|2|stray.txt:1: a line longer than 1024 bytes: click (\\x80){74}\.\.\.$
shot-up.txt|2|shot-up.txt:1: a shot is named by a plain file name \(no folder\): shot \.\./x$
shot-folder.txt|2|shot-folder.txt:1: a shot is named by a plain file name \(no folder\): shot a/b$
shot-absolute.txt|2|shot-absolute.txt:1: a shot is named by a plain file name \(no folder\): shot /tmp/x$
f12.txt|2|f12.txt:1: not a replay step: key F12$
text.txt|1|text\.txt:1.*the text reaches no field
ok.txt|0|'

run() {  # run NAME FILE: the program's status and output (out.txt)
  case "$1" in
    demo) timeout 60 "$demo" --work work --pages pages --replay "$2" > out.txt 2>&1 ;;
    zel-sim) SDL_VIDEODRIVER=dummy timeout 60 "$sim" --scene plain_page --replay "$2" > out.txt 2>&1 ;;
  esac
}
printf "%s\n" "$table" | while IFS='|' read -r file want said; do
  for prog in demo zel-sim; do
    run "$prog" "$file"
    rc=$?
    [ "$rc" -eq "$want" ] || { cat out.txt | cut -c1-200; fail "$prog $file: exit status $rc, $want expected"; }
    if [ -n "$said" ]; then
      grep -Eq "^$prog: .*$said" out.txt || { cut -c1-200 out.txt; fail "$prog $file: the message is not /$said/"; }
    fi
    echo "check: $prog $file: status $rc"
  done
done || exit 1
echo "check: every replay input got its status"
