# Sourced by scripts/test-debian13.sh, scripts/fresh-debian13.sh and scripts/fresh-demo.sh: a Debian root
# made with debootstrap from the mirror the host's apt uses, the mounts a run in it needs, and
# the run itself, in a session of its own whose output goes to a log and to standard output.
# The sourcing script sets debian13_script (its name, for messages) and calls
# debian13_enter_namespace "$0" "$@" first; the mounts then live in a private mount namespace
# of the script, so none outlives it, even when it is killed, and are also taken down on exit,
# on INT and on TERM.

# debian13_enter_namespace SCRIPT ARG...: runs SCRIPT again in a private mount namespace, where
# the system allows it; returns when it runs in one already or none can be had.
debian13_enter_namespace() {
  if [ "${CORVELLE_DEBIAN13_NS:-0}" = 1 ]; then return 0; fi
  if unshare --mount --propagation private true 2>/dev/null; then
    exec unshare --mount --propagation private env CORVELLE_DEBIAN13_NS=1 bash "$@"
  fi
  echo "$debian13_script: no private mount namespace here; the mounts are taken down on exit, INT and TERM"
}

debian13_mounted=()
debian13_inside="" debian13_tailer=""
debian13_cleanup() {
  local i
  if [ -n "$debian13_inside" ]; then
    kill -TERM -- "-$debian13_inside" 2>/dev/null || true
    wait "$debian13_inside" 2>/dev/null || true
  fi
  if [ -n "$debian13_tailer" ]; then kill "$debian13_tailer" 2>/dev/null || true; fi
  for ((i = ${#debian13_mounted[@]} - 1; i >= 0; i--)); do
    umount "${debian13_mounted[i]}" 2>/dev/null || umount -l "${debian13_mounted[i]}" 2>/dev/null || true
  done
  debian13_mounted=()
}
trap debian13_cleanup EXIT
trap 'debian13_cleanup; exit 130' INT
trap 'debian13_cleanup; exit 143' TERM

# debian13_mount TARGET MOUNT-ARGS...: a mount taken down by debian13_cleanup.
debian13_mount() {
  local target=$1
  shift
  mount "$@" "$target"
  debian13_mounted+=("$target")
}

# The host's Debian mirror: the first URI of the apt source for the host's own release, or
# DEBIAN13_MIRROR.
debian13_mirror() {
  local codename files
  if [ -n "${DEBIAN13_MIRROR:-}" ]; then echo "$DEBIAN13_MIRROR"; return 0; fi
  codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
  files=$(ls /etc/apt/sources.list.d/*.sources 2>/dev/null || true)
  if [ -n "$files" ]; then
    # shellcheck disable=SC2086
    awk -v suite="$codename" '
      /^[[:space:]]*$/ { if (ok && uri != "" && !done) { print uri; done = 1 } ok = 0; uri = ""; next }
      /^URIs:/ { uri = $2 }
      /^Suites:/ { for (i = 2; i <= NF; i++) if ($i == suite) ok = 1 }
      END { if (ok && uri != "" && !done) print uri }' $files
  fi
  files=$(ls /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null || true)
  if [ -n "$files" ]; then
    # shellcheck disable=SC2086
    awk -v suite="$codename" '
      $1 == "deb" { n = 2; if ($2 ~ /^\[/) { while ($n !~ /\]$/) n++; n++ } if ($(n + 1) == suite) print $n }' $files
  fi
}

# debian13_bootstrap ROOT LOG [SUITE]: a minimal SUITE (default trixie; scripts/fresh-demo.sh
# also makes bookworm) in ROOT (made anew), its apt sources the mirror's SUITE and
# SUITE-updates; ROOT/.corvelle-bootstrapped marks a finished one.
debian13_bootstrap() {
  local root=$1 log=$2 suite=${3:-trixie} url
  url=$(debian13_mirror | head -n 1 || true)
  if [ -z "$url" ]; then
    echo "$debian13_script: no Debian mirror found in /etc/apt/sources.list*; set DEBIAN13_MIRROR" >&2
    return 1
  fi
  # Never remove a root with something still mounted in it (the host's /dev, a checkout).
  if awk -v r="$root/" 'index($5, r) == 1 { found = 1 } END { exit !found }' /proc/self/mountinfo; then
    echo "$debian13_script: $root still has mounts, not removing it" >&2
    return 1
  fi
  echo "== debootstrap $suite from $url into $root"
  rm -rf "$root"
  debootstrap --variant=minbase "$suite" "$root" "$url" >"$log" 2>&1 || {
    tail -n 30 "$log" >&2
    echo "$debian13_script: debootstrap failed (log: $log)" >&2
    return 1
  }
  printf 'deb %s %s main\ndeb %s %s-updates main\n' "$url" "$suite" "$url" "$suite" >"$root/etc/apt/sources.list"
  touch "$root/.corvelle-bootstrapped"
}

# debian13_fresh_checkout DIR SUITE: under DIR's lock, a new root DIR/root of SUITE with a clean
# clone of this checkout's HEAD in /root/corvelle and what a run needs mounted; sets root and
# log (DIR/run.log). Warns when the checkout has uncommitted changes, which the clone leaves out.
debian13_fresh_checkout() {
  local dir=$1 suite=$2 src
  src=$(pwd)
  mkdir -p "$dir"
  exec 9>"$dir/lock"
  flock 9
  root=$dir/root
  log=$dir/run.log
  if [ -n "$(git status --porcelain --untracked-files=no)" ]; then
    echo "$debian13_script: uncommitted changes are not part of the run (it clones HEAD, $(git rev-parse --short HEAD))"
  fi
  debian13_bootstrap "$root" "$dir/debootstrap.log" "$suite"
  git clone -q --no-hardlinks "$src" "$root/root/corvelle"
  debian13_mount_system "$root"
}

# debian13_mount_system ROOT: what a build and its tests use in ROOT (proc, sys, dev, a fresh
# /tmp and /dev/shm), and the host's resolver.
debian13_mount_system() {
  local root=$1
  cp /etc/resolv.conf "$root/etc/resolv.conf"
  debian13_mount "$root/proc" -t proc proc
  debian13_mount "$root/sys" -t sysfs sysfs
  debian13_mount "$root/dev" --bind /dev
  debian13_mount "$root/dev/pts" -t devpts devpts
  debian13_mount "$root/dev/shm" -t tmpfs tmpfs
  debian13_mount "$root/tmp" -t tmpfs tmpfs
}

# debian13_run ROOT LOG COMMAND [NAME=VALUE...]: COMMAND (bash, with set -euo pipefail) as root
# in ROOT with a clean environment plus the given variables; its output goes to LOG and is
# followed on standard output. Returns COMMAND's status. The run is a session of its own, so
# that a signal to the script ends all of it (debian13_cleanup), and the script waits for it with
# `wait`, which a signal interrupts.
debian13_run() {
  local root=$1 log=$2 command=$3 status=0
  shift 3
  : >"$log"  # emptied before tail follows it
  setsid chroot "$root" /usr/bin/env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    HOME=/root LANG=C.UTF-8 "$@" bash -c "set -euo pipefail; $command" >"$log" 2>&1 </dev/null &
  debian13_inside=$!
  tail -n +1 -f --pid="$debian13_inside" "$log" &
  debian13_tailer=$!
  wait "$debian13_inside" || status=$?
  debian13_inside=""
  wait "$debian13_tailer" || true
  debian13_tailer=""
  return "$status"
}
