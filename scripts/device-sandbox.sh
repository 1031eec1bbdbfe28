#!/usr/bin/env bash
# Runs a command in the device sandbox: the only place where programs of the
# device build (ZEL_DEVICE, cmake/toolchain-armhf.cmake) may run. They carry
# out what the panel is asked to do (reboot, set the clock and the time
# zone, bring networks up), so a mistake in a test must not reach this
# machine:
#   - a user namespace: the sandbox's root has no power over the machine's
#     clock (setting it fails with EPERM) or its devices;
#   - a PID namespace: the command's reboot(2) is refused (the namespace
#     is the sandbox's, not the command's), and a reboot by the sandbox's
#     own root would end the sandbox (every process in it), not the machine;
#   - a network namespace: only a loopback interface of its own (up), so
#     addresses, routes and DHCP change nothing outside, and the machine's
#     test servers cannot be reached;
#   - a mount namespace: /etc is an overlay whose writes (/etc/TZ) vanish
#     with the sandbox; the rest of the file system is read-only except the
#     folders given with --write, the compiler cache and a private /tmp and
#     /run; /dev holds only null, zero, full, random, urandom, tty,
#     net/tun (interfaces of the sandbox's own network) and a private
#     pseudo-terminal instance (no clock, watchdog, frame buffer or input
#     device); /sys and /proc/sys are read-only, /proc/sysrq-trigger
#     is masked.
# The user namespace maps its root to the caller (and, for a caller that is
# root, its nobody to the machine's), so for root on this machine the file
# system's own permissions do not protect it: the mounts above do. The
# command therefore runs in a second user namespace, made after the mounts,
# with network, mount, UTS and IPC namespaces of its own: the kernel locks
# every mount it inherits (none can be unmounted, a read-only one cannot be
# made writable), while the command's root still sets up its own network.
# Its /proc stays the one of the sandbox's PID namespace, with its masks
# (a /proc of a PID namespace of the command's own would be the command's
# to unmask). It starts in a session of its own, so it has no controlling
# terminal of the caller's to read from or type into (TIOCSTI).
# ARM programs start through qemu-arm, also when a test starts one itself: a
# binfmt handler registered inside the sandbox only (Linux 6.7 and later),
# else the machine's own handler for ARM programs.
#
# usage: scripts/device-sandbox.sh [--write DIR]... [--] COMMAND [ARG...]
# Exit status: the command's; 129 (SIGHUP) when a reboot ended the sandbox
# (one of its own setting up, never the command's); 70 when the sandbox
# could not be made (nothing was run).
set -euo pipefail

# Functions only, called from the last line: the file is read whole before
# anything runs.

# In the caller's namespaces: makes the sandbox and maps its ids.
run_outside() {
  local writable=() cache o_user outside sandbox ids rc i
  while (($#)); do
    case "$1" in
      --write) writable+=("$(cd "$2" && pwd -P)"); shift 2 ;;
      --) shift; break ;;
      *) break ;;
    esac
  done
  (($#)) || { echo "usage: $0 [--write DIR]... [--] COMMAND [ARG...]" >&2; exit 64; }
  if command -v ccache >/dev/null; then
    cache="$(ccache -k cache_dir 2>/dev/null || true)"
    if [ -n "$cache" ]; then mkdir -p "$cache" && writable+=("$cache"); fi
  fi
  o_user="$(readlink /proc/self/ns/user)"
  outside="$o_user $(readlink /proc/self/ns/pid) $(readlink /proc/self/ns/net) $(readlink /proc/self/ns/mnt)"
  ZEL_SANDBOX_STAGE=inside ZEL_SANDBOX_OUTSIDE="$outside" ZEL_SANDBOX_WRITABLE="$(printf '%s\n' "${writable[@]}")" \
    unshare --user --pid --fork --net --mount --uts --ipc --propagation private -- "$0" "$@" &
  sandbox=$!
  # Ended from outside (Ctrl-C, a time-out): the sandbox ends with this
  # script, whatever its command does with the signal (its first process
  # ends with the unshare below, which holds off SIGINT and SIGTERM).
  trap 'kill -KILL "$sandbox" 2>/dev/null; exit 130' INT TERM HUP
  # Its ids: root, and as root also the unprivileged user nobody (65534),
  # for the tests that check what another user may do. The sandbox waits
  # for them before it does anything.
  for ((i = 0; i < 500; i++)); do
    [ "$(readlink "/proc/$sandbox/ns/user" 2>/dev/null)" = "$o_user" ] || break
    sleep 0.01
  done
  if ((EUID == 0)); then
    ids=$'0 0 1\n65534 65534 1\n'
    printf '%s' "$ids" >"/proc/$sandbox/uid_map" && printf '%s' "$ids" >"/proc/$sandbox/gid_map" || kill -9 "$sandbox"
  else
    { echo "0 $EUID 1" >"/proc/$sandbox/uid_map" && echo deny >"/proc/$sandbox/setgroups" &&
      echo "0 $(id -g) 1" >"/proc/$sandbox/gid_map"; } || kill -9 "$sandbox"
  fi
  rc=0
  wait "$sandbox" || rc=$?
  if ((rc == 129)); then
    echo "device sandbox: ended by a reboot inside it; nothing outside was touched" >&2
  fi
  exit "$rc"
}

fail() { echo "device sandbox: $*; nothing was run" >&2; exit 70; }

# The sandbox's first process: checks it is one, then makes its mounts,
# network and emulator, and runs the command.
run_inside() {
  local i o_user o_pid o_net o_mnt dir node qemu arm_probe rc
  for ((i = 0; i < 500; i++)); do
    [ -n "$(</proc/self/uid_map)" ] && [ -n "$(</proc/self/gid_map)" ] && break
    sleep 0.01
  done
  [ "$(id -u)" = 0 ] || fail "the sandbox's ids were not mapped"
  # This shell started before its ids were mapped: the kernel lets no
  # process of its credentials map the ids of the command's namespace
  # below. It starts afresh, still the namespace's first process.
  # It ends with the unshare that started it (see run_outside).
  if [ -z "${ZEL_SANDBOX_MAPPED:-}" ]; then ZEL_SANDBOX_MAPPED=1 exec setpriv --pdeathsig KILL -- "$0" "$@"; fi

  # Every namespace differs from the caller's, and the user namespace is not
  # the machine's (whose root maps every id to itself).
  read -r o_user o_pid o_net o_mnt <<<"$ZEL_SANDBOX_OUTSIDE"
  [ "$(readlink /proc/self/ns/user)" != "$o_user" ] || fail "no user namespace"
  [ "$(readlink /proc/self/ns/pid)" != "$o_pid" ] || fail "no PID namespace"
  [ "$(readlink /proc/self/ns/net)" != "$o_net" ] || fail "no network namespace"
  [ "$(readlink /proc/self/ns/mnt)" != "$o_mnt" ] || fail "no mount namespace"
  [ "$$" = 1 ] || fail "not the first process of the PID namespace"
  [ "$(awk '{print $1, $2, $3}' /proc/self/uid_map)" != "0 0 4294967295" ] || fail "the user namespace is the machine's"

  mount -t proc -o nosuid,nodev,noexec proc /proc
  # The machine's /dev, kept aside for the few nodes the sandbox's own /dev offers.
  mount -t tmpfs -o mode=755,nosuid,nodev tmpfs /run
  mkdir /run/host-dev
  mount --rbind /dev /run/host-dev

  mount -t sysfs -o ro,nosuid,nodev,noexec sysfs /sys || fail "cannot mount a read-only /sys"
  mount --bind /proc/sys /proc/sys && mount -o remount,bind,ro /proc/sys || fail "cannot make /proc/sys read-only"
  if [ -e /proc/sysrq-trigger ]; then
    mount --bind /dev/null /proc/sysrq-trigger || fail "cannot mask /proc/sysrq-trigger"
  fi

  # The folders the command writes to stay writable when / turns read-only.
  while IFS= read -r dir; do
    [ -n "$dir" ] || continue
    mount --bind "$dir" "$dir" || fail "cannot keep $dir writable"
  done <<<"$ZEL_SANDBOX_WRITABLE"
  mount -o remount,bind,ro / || fail "cannot make / read-only"
  # A private /tmp and /var/tmp; a checkout or build folder that lies in the
  # machine's (a fresh clone in a temporary folder) is shown again there:
  # the working folder read-only, the writable folders as they were.
  local tmp rest dir
  for tmp in /tmp /var/tmp; do
    [ -d "$tmp" ] || continue
    mkdir -p "/run/host$tmp"
    mount --rbind "$tmp" "/run/host$tmp"
    mount -t tmpfs -o mode=1777,nosuid,nodev tmpfs "$tmp"
    while IFS= read -r dir; do
      case "$dir" in "$tmp"/*) ;; *) continue ;; esac
      rest="${dir#"$tmp"/}"
      mkdir -p "$dir"
      mount --rbind "/run/host$tmp/$rest" "$dir" || fail "cannot show $dir"
      if [ "$dir" = "$PWD" ]; then
        mount -o remount,bind,ro "$dir" || fail "cannot make $dir read-only"
      fi
    done < <(printf '%s\n' "$PWD"; printf '%s\n' "$ZEL_SANDBOX_WRITABLE")
    umount -l "/run/host$tmp"
  done

  # /etc: an overlay, so /etc/TZ and its kind are written into the sandbox.
  mkdir /run/etc-upper /run/etc-work
  mount -t overlay overlay -o lowerdir=/etc,upperdir=/run/etc-upper,workdir=/run/etc-work /etc ||
    fail "cannot put an overlay on /etc"

  mount -t tmpfs -o mode=755,nosuid tmpfs /dev
  # /dev/net/tun: test interfaces, made in the sandbox's own network.
  mkdir /dev/net
  for node in null zero full random urandom tty net/tun; do
    [ -e "/run/host-dev/$node" ] || continue
    touch "/dev/$node"
    mount --bind "/run/host-dev/$node" "/dev/$node"
  done
  umount -l /run/host-dev
  rmdir /run/host-dev
  mkdir /dev/pts /dev/shm
  mount -t devpts -o newinstance,ptmxmode=0666,mode=620 devpts /dev/pts
  ln -s pts/ptmx /dev/ptmx
  mount -t tmpfs -o mode=1777,nosuid,nodev tmpfs /dev/shm
  ln -s /proc/self/fd /dev/fd
  ln -s /proc/self/fd/0 /dev/stdin
  ln -s /proc/self/fd/1 /dev/stdout
  ln -s /proc/self/fd/2 /dev/stderr

  # ARM programs: the emulator through a handler of this sandbox's own
  # (F: the emulator is opened now, so it is found from any mount).
  arm_probe=/lib/ld-linux-armhf.so.3
  if mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc 2>/dev/null; then
    qemu="$(command -v qemu-arm)" || fail "qemu-arm is missing"
    printf '%s' ':zel-qemu-arm:M::\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x28\x00:\xff\xff\xff\xff\xff\xff\xff\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff:'"$qemu"':F' \
      >/proc/sys/fs/binfmt_misc/register || fail "cannot register qemu-arm for ARM programs"
  fi
  if [ -e "$arm_probe" ] && ! "$arm_probe" --version >/dev/null 2>&1; then
    fail "ARM programs cannot be started here (Linux before 6.7 and no binfmt handler for them: install qemu-user-binfmt)"
  fi

  # The command's namespaces, with the same ids as this one's.
  local ids command ns
  # (Each map is written whole, in one write: the kernel takes one.)
  ids="$(awk '{print $1, $1, 1}' /proc/self/uid_map)"$'\n'
  # The command waits for its ids before it runs; one whose ids could not
  # be written (rarely, when the write meets the namespace's making) is
  # ended and made again.
  local tries
  for ((tries = 0; ; tries++)); do
    ZEL_SANDBOX_STAGE=command unshare --user --net --mount --uts --ipc -- setsid --wait "$0" "$@" &
    command=$!
    for ((i = 0; i < 500; i++)); do
      ns="$(readlink "/proc/$command/ns/user" 2>/dev/null || true)"
      [ -z "$ns" ] || [ "$ns" = "$(readlink /proc/self/ns/user)" ] || break
      sleep 0.01
    done
    { printf '%s' "$ids" >"/proc/$command/uid_map" && printf '%s' "$ids" >"/proc/$command/gid_map"; } 2>/dev/null &&
      break
    kill -9 "$command"
    wait "$command" || true
    ((tries < 5)) || fail "the command's ids could not be mapped"
  done
  # This shell reaps what the command leaves and reports its status.
  rc=0
  { wait "$command" || rc=$?; } 2>/dev/null
  exit "$rc"
}

# The command's namespaces (see the top): in a session of its own.
run_command() {
  local i rc
  for ((i = 0; i < 500; i++)); do
    [ -n "$(</proc/self/uid_map)" ] && [ -n "$(</proc/self/gid_map)" ] && break
    sleep 0.01
  done
  [ "$(id -u)" = 0 ] || fail "the command's ids were not mapped"
  [ "$(readlink /proc/self/ns/user)" != "$(readlink /proc/1/ns/user)" ] || fail "no second user namespace"
  ip link set lo up || fail "cannot bring the loopback interface up"
  rc=0
  "$@" || rc=$?
  exit "$rc"
}

case "${ZEL_SANDBOX_STAGE:-}" in
  inside) run_inside "$@" ;;
  command) unset ZEL_SANDBOX_STAGE ZEL_SANDBOX_OUTSIDE ZEL_SANDBOX_WRITABLE ZEL_SANDBOX_MAPPED; run_command "$@" ;;
  *) run_outside "$@" ;;
esac
