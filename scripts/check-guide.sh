#!/usr/bin/env bash
# check-guide.sh DOC ROOT: every C++ block of the document DOC names the file
# it quotes on its fence line, as
#
#   ```cpp examples/guide/pages.cpp#factory
#
# and must equal, byte for byte, the lines of ROOT/examples/guide/pages.cpp
# between "// guide: begin factory" and "// guide: end factory" (the whole
# file without "#name"). Every region marked in a quoted file must be quoted.
# Exits 0 when all match; otherwise prints each difference and exits 1.
#
# check-guide.sh --self-test DOC ROOT: changes one quoted line of a copy of
# DOC and exits 0 only when the check finds that difference.
set -u
if [ "${1:-}" = "--self-test" ]; then
    copy=$(mktemp)
    trap 'rm -f "$copy"' EXIT
    awk '/^```cpp examples\/guide\// && !done { print; getline; print $0 " changed"; done = 1; next } { print }' \
        "$2" > "$copy"
    if cmp -s "$2" "$copy"; then echo "self-test: no quoted block to change"; exit 1; fi
    out=$(bash "$0" "$copy" "$3")
    if [ $? -ne 0 ] && printf '%s\n' "$out" | grep -q "differs from the file"; then exit 0; fi
    echo "self-test: a changed quote went unnoticed"
    exit 1
fi
doc=$1
root=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# The fenced blocks: tmp/N.info holds the fence's words, tmp/N.body the lines.
awk -v dir="$tmp" '
    /^```/ {
        if (!open) {
            open = 1; n++
            body = dir "/" n ".body"
            printf "" > body
            print substr($0, 4) > (dir "/" n ".info")
            close(dir "/" n ".info")
        } else {
            open = 0; close(body)
        }
        next
    }
    open { print > body }
    END { if (open) { print "unterminated code block" > "/dev/stderr"; exit 1 } }
' "$doc" || exit 1

# region FILE NAME: the lines between the markers of NAME, other markers left out.
region() {
    awk -v name="$2" '
        $0 ~ "^[ \t]*// guide: end " name "$" { inside = 0; found_end = 1 }
        inside && $0 !~ "^[ \t]*// guide: (begin|end) " { print }
        $0 ~ "^[ \t]*// guide: begin " name "$" { inside = 1; found = 1 }
        END { exit !(found && found_end) }
    ' "$1"
}

fail=0
quoted=""
for info in "$tmp"/*.info; do
    [ -e "$info" ] || break
    n=${info%.info}
    read -r lang ref _ < "$info" || true
    case "${lang:-}" in
        cpp|c++|c) ;;
        *) continue ;;
    esac
    if [ -z "${ref:-}" ]; then
        echo "guide: a C++ block names no file:"; head -3 "$n.body"; fail=1; continue
    fi
    file=${ref%%#*}
    name=""
    [ "$file" != "$ref" ] && name=${ref#*#}
    case "$file" in
        examples/guide/*) ;;
        *) echo "guide: $ref is not under examples/guide/"; fail=1; continue ;;
    esac
    if [ ! -f "$root/$file" ]; then
        echo "guide: $file does not exist"; fail=1; continue
    fi
    if [ -n "$name" ]; then
        if ! region "$root/$file" "$name" > "$n.want"; then
            echo "guide: $file has no region \"$name\""; fail=1; continue
        fi
    else
        cp "$root/$file" "$n.want"
    fi
    quoted="$quoted $ref"
    if ! cmp -s "$n.want" "$n.body"; then
        echo "guide: the block quoting $ref differs from the file (- file, + guide):"
        diff -u "$n.want" "$n.body" | tail -n +3
        fail=1
    fi
done

# Every marked region of a quoted file is quoted somewhere.
for file in $(printf '%s\n' $quoted | sed 's/#.*//' | sort -u); do
    for name in $(sed -n 's/^[ \t]*\/\/ guide: begin \(.*\)$/\1/p' "$root/$file"); do
        case " $quoted " in
            *" $file#$name "*) ;;
            *) echo "guide: region \"$name\" of $file is not quoted"; fail=1 ;;
        esac
    done
done

[ -n "$quoted" ] || { echo "guide: no quoted blocks found"; fail=1; }
exit $fail
