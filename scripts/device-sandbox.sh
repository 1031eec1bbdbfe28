#!/usr/bin/env bash
# Runs a command in the device sandbox: the only place where programs of the
# device build (ZEL_DEVICE, cmake/toolchain-armhf.cmake) may run. They carry
# out what the panel is asked to do (reboot, set the clock and the time
# zone, bring networks up), so a mistake in a test must not reach this
# machine. The sandbox is bubblewrap's (bwrap); this script says what it
# shows:
#   - /usr, /etc, /sys, the kernel's settings (/proc/sys) and the working
#     folder, read-only with every mount under them, and the folders given
#     with --write; a /proc of its own; a private /tmp, /run,
#     /var/tmp (/var/run is /run), /dev/shm and home folder; a /dev of
#     null, zero, full, random, urandom, tty, a private pseudo-terminal
#     instance and net/tun; no other folder of the machine;
#   - namespaces of its own: user, PID, network (a loopback of its own),
#     mount, UTS, IPC and cgroup. Two user namespaces, made by this script,
#     each map uid and gid 0 (root) and 65534 (nobody) to the machine's
#     same ids and no other: bwrap makes the other namespaces and the
#     mounts in the first, then the command runs in the second (a child of
#     the first) as its root, with capabilities there only: it can be
#     nobody too and makes its own network and mount namespaces, but the
#     mounts it is shown are locked, the machine's clock and reboot are
#     refused, and it can make no further user namespace (the first allows
#     one: the second);
#   - a session and session keyring of its own, no terminal: standard input
#     is /dev/null, and its output and errors reach the caller through pipes
#     this script copies; no descriptor of the caller's beyond 0-2.
# ARM programs start through qemu-arm, also when a test starts one itself: a
# binfmt handler registered for the command's namespace only (Linux 6.7 and
# later), else the machine's own handler for ARM programs (qemu-user-binfmt).
#
# usage: scripts/device-sandbox.sh [--write DIR]... [--] COMMAND [ARG...]
# Exit status: the command's; 64 for a wrong call; 70 when the sandbox
# could not be made (nothing was run).
set -euo pipefail

# Functions only, called from the last line: the file is read whole before
# anything runs.

fail() { echo "device sandbox: $*; nothing was run" >&2; exit 70; }
usage() { echo "usage: $0 [--write DIR]... [--] COMMAND [ARG...]" >&2; exit 64; }

# Makes a user namespace that maps uid and gid 0 and 65534, a child of the
# one open on descriptor $1 (0: this script's own), and opens it on
# descriptor $2, which keeps it. Its first process waits until a process of
# the parent namespace has written its maps, and ends when this script
# closes its pipe.
userns() {
  local in=() from to holder_pid pid='' made=''
  if (($1)); then in=(nsenter --user=/proc/self/fd/$1); fi
  coproc holder { exec "${in[@]}" unshare --user sh -c 'echo $$; read -r _'; }
  # (Taken at once: bash drops them when the holder has ended.)
  from=${holder[0]:-} to=${holder[1]:-} holder_pid=${holder_PID:-}
  # (The printf of coreutils: a map is taken in one write only.)
  if [ -n "$to" ] && read -r pid <&"$from" &&
    "${in[@]}" sh -c 'env printf "0 0 1\n65534 65534 1\n" >"$1/uid_map" &&
      env printf "0 0 1\n65534 65534 1\n" >"$1/gid_map"' sh "/proc/$pid" &&
    eval "exec $2</proc/$pid/ns/user"; then made=1; fi
  if [ -n "$to" ]; then eval "exec $from<&- $to>&-"; fi
  wait "$holder_pid" 2>/dev/null || true
  [ -n "$made" ] || fail "cannot make a user namespace that maps ids 0 and 65534 (this takes root)"
}

main() {
  local writable=() show=() dir fd setup rc
  while (($#)); do
    case "$1" in
      --write) [ -d "${2:-}" ] || usage; writable+=("$(cd "$2" && pwd -P)"); shift 2 ;;
      --) shift; break ;;
      *) break ;;
    esac
  done
  (($#)) || usage
  command -v bwrap >/dev/null || fail "bwrap is missing (Debian's bubblewrap package)"
  command -v keyctl >/dev/null || fail "keyctl is missing (Debian's keyutils package)"

  # Descriptors the caller left open (without close-on-exec) stay outside.
  for fd in /proc/$$/fd/*; do
    fd="${fd##*/}"
    if ((fd > 2 && fd != 255)); then eval "exec $fd>&-" 2>/dev/null || true; fi
  done

  show=(--ro-bind /usr /usr)
  for dir in /bin /sbin /lib /lib32 /lib64 /libx32; do
    if [ -L "$dir" ]; then show+=(--symlink "$(readlink "$dir")" "$dir")
    elif [ -d "$dir" ]; then show+=(--ro-bind "$dir" "$dir"); fi
  done
  # The kernel's settings under /proc, read-only: the command's root is the
  # machine's uid 0, which the kernel lets write them whatever namespace it
  # is in (bwrap covers them only when it makes no user namespace).
  show+=(--ro-bind /etc /etc --ro-bind /sys /sys --proc /proc --ro-bind /proc/sys /proc/sys
    --ro-bind-try /proc/sysrq-trigger /proc/sysrq-trigger --ro-bind-try /proc/irq /proc/irq
    --ro-bind-try /proc/bus /proc/bus
    --dev /dev --dev-bind-try /dev/net/tun /dev/net/tun
    --tmpfs /tmp --tmpfs /run --perms 1777 --tmpfs /var/tmp --symlink ../run /var/run)
  case "${HOME:-/}" in /|/usr|/usr/*|/etc|/etc/*) ;; *) show+=(--tmpfs "$HOME") ;; esac
  # The working folder, unless it is one of the shared ones (what others keep
  # there, their sockets among it, stays out).
  case "$PWD" in /|/tmp|/var/tmp|/run|/run/*|/dev|/dev/*|/proc|/proc/*) ;; *) show+=(--ro-bind "$PWD" "$PWD") ;; esac
  for dir in "${writable[@]}"; do show+=(--bind "$dir" "$dir"); done
  # The root bwrap makes of the folders above is read-only too.
  show+=(--remount-ro /)

  # The user namespaces of bwrap (descriptor 7: its mounts are made there,
  # which locks them for the command) and of the command (8, a child of 7).
  # 7 allows one user namespace, 8, already made: a further one made in 8,
  # by either of its users, is counted against 7 and refused (bwrap checks).
  userns 0 7
  userns 7 8
  nsenter --user=/proc/self/fd/7 sh -c 'echo 1 >/proc/sys/user/max_user_namespaces' ||
    fail "cannot limit the user namespaces of the sandbox"

  # In the command's own namespaces (made by its root, so that it may change
  # them): the loopback up, the emulator for ARM programs; then a line on
  # descriptor 3 says the command runs, and it keeps none of the namespaces'
  # descriptors.
  setup='ip link set lo up || { echo "device sandbox: cannot bring the loopback interface up; nothing was run" >&2; exit 70; }
  if mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc 2>/dev/null; then
    qemu="$(command -v qemu-arm)" &&
      printf "%s" ":zel-qemu-arm:M::\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x28\x00:\xff\xff\xff\xff\xff\xff\xff\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff:$qemu:F" \
        >/proc/sys/fs/binfmt_misc/register ||
      { echo "device sandbox: cannot register qemu-arm for ARM programs; nothing was run" >&2; exit 70; }
  fi
  if [ -e /lib/ld-linux-armhf.so.3 ] && ! /lib/ld-linux-armhf.so.3 --version >/dev/null 2>&1; then
    echo "device sandbox: ARM programs cannot be started here (Linux before 6.7 and no binfmt handler for them: install qemu-user-binfmt); nothing was run" >&2
    exit 70
  fi
  echo started >&3
  exec 3>&- 7<&- 8<&- "$@"'

  started="$(mktemp)"
  trap 'rm -f "$started"' EXIT
  rc=0
  # The copiers of the command's output and errors, children of this
  # script; bwrap is one too, so that it and the command end with the
  # script however it ends (--die-with-parent: in a pipeline its parent
  # would be a subshell, which outlives a killed script).
  exec 4> >(exec cat)
  out_pid=$!
  exec 5> >(exec cat >&2)
  err_pid=$!
  # (keyctl's own line on joining the keyring is left out.)
  keyctl session - /bin/sh -c 'exec "$@" 2>&6 6>&-' keyctl bwrap --userns 7 --userns2 8 --assert-userns-disabled \
    --unshare-pid --unshare-net --unshare-ipc --unshare-uts --unshare-cgroup-try \
    --new-session --die-with-parent "${show[@]}" --chdir "$PWD" -- \
    unshare --net --mount --uts --ipc -- /bin/bash -c "$setup" zel-sandbox "$@" \
    </dev/null 3>"$started" >&4 6>&5 4>&- 5>&- 2>/dev/null || rc=$?
  # All the output is passed on before the script ends.
  exec 4>&- 5>&-
  wait "$out_pid" "$err_pid" 2>/dev/null || true
  if ((rc != 0)) && ! [ -s "$started" ]; then
    ((rc == 70)) || echo "device sandbox: bwrap could not make the sandbox ($rc); nothing was run" >&2
    exit 70
  fi
  exit "$rc"
}

main "$@"
