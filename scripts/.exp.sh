ids=$'0 0 1\n65534 65534 1\n'
for flags in "--user" "--user --pid --fork"; do ok=0; bad=0
  for n in $(seq 8); do
    unshare $flags sleep 1 & c=$!
    while :; do ns="$(readlink /proc/$c/ns/user 2>/dev/null)"; [ -z "$ns" ] || [ "$ns" = "$(readlink /proc/self/ns/user)" ] || break; done
    if printf '%s' "$ids" >/proc/$c/uid_map 2>/dev/null; then ok=$((ok+1)); else bad=$((bad+1)); fi
    kill $c 2>/dev/null; wait $c 2>/dev/null || true
  done; echo "$1 $flags: ok=$ok bad=$bad" >&2; done
