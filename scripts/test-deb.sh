#!/usr/bin/env bash
# Proves the Debian package end to end: builds it with CPack, installs it with
# `apt-get install ./pelrin_*.deb` on a clean, minimal Debian 12 (a debootstrap chroot, so the
# package's declared dependencies are all that is there besides the base system), checks the
# installed files, starts the installed `pelrin` under Xvfb and waits for its main window.
#
# The minimal system is made once with debootstrap and kept as a tarball in the cache folder
# (/var/cache/pelrin by default), so later runs only unpack it. When the Debian mirror cannot be
# reached, the package is installed and started on this machine instead, which proves less (this
# machine already has every Qt package) and says so. Everything here needs root; without it the
# check is skipped with a message.
#
# Environment: PELRIN_DEB_BUILD_DIR (default build-deb) is the CMake build folder for the package;
# PELRIN_CHROOT_CACHE (default /var/cache/pelrin) holds the cached base system;
# PELRIN_DEB_SCREENSHOT, when set, is a PNG file to save a picture of the window to.
set -euo pipefail
cd "$(dirname "$0")/.."

readonly SUITE=bookworm
readonly DEFAULT_MIRROR=http://deb.debian.org/debian
readonly HOST_SOURCES=/etc/apt/sources.list.d/debian.sources
readonly BUILD_DIR=${PELRIN_DEB_BUILD_DIR:-build-deb}
readonly CACHE_DIR=${PELRIN_CHROOT_CACHE:-/var/cache/pelrin}
readonly WINDOW_WAIT_SECONDS=20
readonly INSTALLED_FILES=(
  /usr/bin/pelrin
  /usr/share/applications/pelrin.desktop
  /usr/share/metainfo/org.pelrin.pelrin.metainfo.xml
  /usr/share/icons/hicolor/32x32/apps/pelrin.png
  /usr/share/icons/hicolor/256x256/apps/pelrin.png
)

# State that cleanup() undoes; each stays empty until the thing it names exists.
deb=""              # the built package
mirror=""           # the Debian archive the chroot is made from
root=""             # the chroot folder (absolute, symlink-free)
workdir=""          # scratch folder of the host fallback
xvfb_pid=""
app_pid=""          # the started pelrin (inside the chroot, or on this machine in the fallback)
host_installed=""   # set once the fallback has installed the package on this machine
unavailable=""      # why the clean-chroot check cannot run here; empty while it can
started=$SECONDS

say() { echo "-- $*"; }
fail() { echo "FAIL: $*" >&2; exit 1; }
elapsed() { echo "$((SECONDS - started)) s"; }

# ---------------------------------------------------------------------------------------------
# Building the package

build_deb() {
  cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=Release -DPELRIN_BUILD_TESTS=OFF >/dev/null
  cmake --build "$BUILD_DIR" -j"$(nproc)" --target pelrin pelrin_desktop_icons >/dev/null
  rm -f "$BUILD_DIR"/pelrin_*.deb
  (cd "$BUILD_DIR" && cpack -G DEB >/dev/null)
  deb=$(realpath "$(ls "$BUILD_DIR"/pelrin_*.deb)")
  say "package: $deb (built after $(elapsed))"
  dpkg-deb -f "$deb" Package Version Depends
}

# ---------------------------------------------------------------------------------------------
# Checks shared by the clean-chroot check and the fallback; $1 is the root of the installed system
# ("" for this machine).

check_installed_files() {
  local prefix=$1 f
  for f in "${INSTALLED_FILES[@]}"; do
    [ -e "$prefix$f" ] || fail "$f is not installed"
  done
  # The validators come from this machine; they only read the files.
  desktop-file-validate "$prefix/usr/share/applications/pelrin.desktop" \
    || fail "desktop-file-validate rejects the desktop entry"
  appstreamcli validate --no-net "$prefix/usr/share/metainfo/org.pelrin.pelrin.metainfo.xml" \
    >/dev/null || fail "appstreamcli rejects the metainfo file"
  say "installed files are in place and valid"
}

# Starts Xvfb on the first free display from :90 on and waits for its socket, which the chroot
# reaches through a bind mount of /tmp/.X11-unix. Sets `display`.
start_xvfb() {
  local n
  for n in $(seq 90 189); do
    [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] || break
  done
  display=":$n"
  Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 1 50); do
    [ -S "/tmp/.X11-unix/X$n" ] && return 0
    kill -0 "$xvfb_pid" 2>/dev/null || fail "Xvfb could not start on $display"
    sleep 0.1
  done
  fail "Xvfb started but made no socket for $display"
}

# Waits for a visible window titled exactly "PelRin" from the process $1, whose output is in $2.
# Fails at once when the process ends, showing that output (a missing library or Qt platform
# plugin shows up there).
wait_for_window() {
  local pid=$1 log=$2 window=""
  for _ in $(seq 1 $((WINDOW_WAIT_SECONDS * 2))); do
    window=$(DISPLAY="$display" xdotool search --onlyvisible --name '^PelRin$' 2>/dev/null \
               | head -n 1 || true)
    [ -n "$window" ] && break
    if ! kill -0 "$pid" 2>/dev/null; then
      echo "pelrin ended without showing its window; its output:" >&2
      tail -n 20 "$log" >&2 || true
      fail "the installed pelrin does not start"
    fi
    sleep 0.5
  done
  if [ -z "$window" ]; then
    tail -n 20 "$log" >&2 || true
    fail "the installed pelrin showed no window titled PelRin within $WINDOW_WAIT_SECONDS s"
  fi
  DISPLAY="$display" xwininfo -id "$window" | grep -E 'Width|Height'
  if [ -n "${PELRIN_DEB_SCREENSHOT:-}" ]; then
    sleep 1  # let the first paint finish
    DISPLAY="$display" import -window "$window" "$PELRIN_DEB_SCREENSHOT"
    say "screenshot of the window: $PELRIN_DEB_SCREENSHOT"
  fi
}

# ---------------------------------------------------------------------------------------------
# The clean Debian 12 system

# The archive this machine installs from: the URIs of the stanza in debian.sources whose Suites
# name the release itself (not -updates or -security).
host_mirror() {
  local uri=""
  if [ -r "$HOST_SOURCES" ]; then
    uri=$(awk -v suite="$SUITE" '
      /^URIs:/   { uri = $2 }
      /^Suites:/ { for (i = 2; i <= NF; i++) if ($i == suite) main = 1 }
      /^[ \t]*$/ { if (main && uri != "") { print uri; found = 1; exit } uri = ""; main = 0 }
      END        { if (!found && main && uri != "") print uri }' "$HOST_SOURCES")
  fi
  echo "${uri:-$DEFAULT_MIRROR}"
}

# Gives up early, with a reason, where the mirror cannot be reached: debootstrap and apt would
# otherwise wait out long network timeouts.
probe_mirror() {
  if ! command -v debootstrap >/dev/null; then
    unavailable="debootstrap is not installed (scripts/install-deps.sh installs it)"
  elif ! wget -q -T 15 -t 2 -O /dev/null "$mirror/dists/$SUITE/InRelease"; then
    unavailable="the Debian mirror $mirror cannot be reached"
  fi
}

cached_base() {
  local ext
  for ext in tar.zst tar.gz; do
    if [ -s "$CACHE_DIR/$SUITE-minbase.$ext" ]; then
      echo "$CACHE_DIR/$SUITE-minbase.$ext"
      return 0
    fi
  done
}

# Makes the minimal system with debootstrap and stores it in the cache before anything is mounted
# in it or added to it, so every run starts from the same clean base.
bootstrap_base() {
  local log="$root.debootstrap.log" archive compress tmp
  say "making a minimal $SUITE system with debootstrap from $mirror"
  if ! timeout 600 debootstrap --variant=minbase "$SUITE" "$root" "$mirror" >"$log" 2>&1; then
    tail -n 5 "$log" >&2
    rm -f "$log"
    unavailable="debootstrap could not make a $SUITE system from $mirror"
    return 0
  fi
  rm -f "$log"
  # The downloaded .debs are already unpacked; the cache needs only the installed system.
  rm -f "$root"/var/cache/apt/archives/*.deb "$root"/var/cache/apt/*.bin

  mkdir -p "$CACHE_DIR"
  if command -v zstd >/dev/null; then
    archive="$CACHE_DIR/$SUITE-minbase.tar.zst" compress=--zstd
  else
    archive="$CACHE_DIR/$SUITE-minbase.tar.gz" compress=--gzip
  fi
  # Owners are kept by number, as the chroot's own /etc/passwd reads them, not by this machine's
  # names. Written under another name and renamed, so an interrupted run leaves no half tarball.
  tmp="$archive.partial"
  if ! tar -C "$root" --numeric-owner "$compress" -cf "$tmp" .; then
    rm -f "$tmp"
    fail "cannot write the base system to $CACHE_DIR"
  fi
  mv "$tmp" "$archive"
  say "cached the base system as $archive ($(du -h "$archive" | cut -f1))"
}

# Fills $root from the cache, or with debootstrap when there is no usable cache.
prepare_base() {
  local archive
  archive=$(cached_base)
  if [ -n "$archive" ]; then
    if tar -C "$root" --numeric-owner -xpf "$archive"; then
      say "unpacked the cached base system $archive"
      return 0
    fi
    echo "the cached base system $archive is damaged; making it again" >&2
    rm -f "$archive"
    remove_root_contents
  fi
  bootstrap_base
}

# Points the chroot's apt at the same archives as this machine (updates and security included),
# with this machine's settings for checking release dates (a snapshot mirror's Release files
# carry dates that have passed).
configure_chroot_apt() {
  if [ -r "$HOST_SOURCES" ]; then
    cp "$HOST_SOURCES" "$root/etc/apt/sources.list.d/debian.sources"
    rm -f "$root/etc/apt/sources.list"
  fi
  apt-config dump | grep -E '^Acquire::Check-(Valid-Until|Date) ' \
    >"$root/etc/apt/apt.conf.d/99pelrin-host-mirror" || true
  # No service of an installed package is started inside the chroot.
  printf '#!/bin/sh\nexit 101\n' >"$root/usr/sbin/policy-rc.d"
  chmod 755 "$root/usr/sbin/policy-rc.d"
  cp /etc/resolv.conf "$root/etc/resolv.conf"
}

# /proc is needed by dpkg and by Qt (the program's own path); the X socket folder is shared
# read-only, so nothing in the chroot can remove this machine's X sockets.
mount_chroot() {
  mkdir -p "$root/tmp/.X11-unix"
  if ! mount -t proc proc "$root/proc" \
     || ! mount --bind /tmp/.X11-unix "$root/tmp/.X11-unix" \
     || ! mount -o remount,bind,ro "$root/tmp/.X11-unix"; then
    unavailable="this machine does not allow the mounts a chroot needs"
  fi
}

# Runs a command inside the chroot from folder $1 with a small, known environment.
in_chroot() {
  local dir=$1
  shift
  chroot "$root" /usr/bin/env -i -C "$dir" PATH=/usr/sbin:/usr/bin:/sbin:/bin LC_ALL=C \
    HOME=/root DEBIAN_FRONTEND=noninteractive "$@"
}

# Installs the package the way a user would, but without Recommends, so it works only if its own
# Depends bring in everything it needs (libqt6gui6, for one, recommends qt6-qpa-plugins and a GTK
# platform theme, which would otherwise hide a gap there).
install_in_chroot() {
  local name log="$root/tmp/apt-install.log"
  name=$(basename "$deb")
  cp "$deb" "$root/tmp/$name"
  # apt-get update only warns, and exits 0, when an archive cannot be fetched.
  if ! in_chroot / apt-get update -qq >"$log" 2>&1 || grep -q 'Failed to fetch' "$log"; then
    tail -n 5 "$log" >&2
    unavailable="apt-get update inside the chroot cannot fetch from the mirror"
    return 0
  fi
  if ! in_chroot /tmp apt-get install -y -q --no-install-recommends "./$name" >"$log" 2>&1; then
    tail -n 25 "$log" >&2
    if grep -qE '^(E|W): (Failed to fetch|Could not resolve|Temporary failure)' "$log"; then
      unavailable="apt-get inside the chroot cannot download from the mirror"
      return 0
    fi
    fail "apt-get cannot install $name on a clean Debian 12"
  fi
  say "installed in the clean system with $(grep -c '^Setting up ' "$log") packages set up"
}

# Starts the installed program inside the chroot against this machine's Xvfb.
start_in_chroot() {
  mkdir -p "$root/tmp/run" "$root/tmp/cfg"
  chroot "$root" /usr/bin/env -i -C /tmp/run DISPLAY="$display" HOME=/root \
    XDG_CONFIG_HOME=/tmp/cfg /usr/bin/pelrin >"$root/tmp/pelrin.log" 2>&1 &
  app_pid=$!
}

chroot_check() {
  mirror=$(host_mirror)
  probe_mirror
  [ -z "$unavailable" ] || return 0

  root=$(realpath "$(mktemp -d /var/tmp/pelrin-chroot.XXXXXX)")
  prepare_base
  [ -z "$unavailable" ] || return 0
  say "base system ready after $(elapsed)"

  configure_chroot_apt
  mount_chroot
  [ -z "$unavailable" ] || return 0
  install_in_chroot
  [ -z "$unavailable" ] || return 0
  say "package installed after $(elapsed)"

  check_installed_files "$root"
  start_xvfb
  start_in_chroot
  wait_for_window "$app_pid" "$root/tmp/pelrin.log"
  echo "PASS: on a clean Debian 12, apt-get installs the package and pelrin shows its main window"
}

# ---------------------------------------------------------------------------------------------
# Fallback: the package installed and started on this machine

host_check() {
  workdir=$(mktemp -d)
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$deb" >/dev/null
  host_installed=1
  check_installed_files ""
  start_xvfb
  (cd "$workdir" && exec env -u QT_QPA_PLATFORM DISPLAY="$display" \
     XDG_CONFIG_HOME="$workdir/config" /usr/bin/pelrin >"$workdir/pelrin.log" 2>&1) &
  app_pid=$!
  wait_for_window "$app_pid" "$workdir/pelrin.log"
  echo "PASS: the package installed on this machine starts and shows its main window"
}

# ---------------------------------------------------------------------------------------------
# Cleanup, on every way out

# Mount points at or below folder $1, deepest first.
mounts_under() {
  findmnt -rn -o TARGET | awk -v dir="$1" '$0 == dir || index($0, dir "/") == 1' | sort -r
}

# Processes whose root is the chroot: pelrin, and anything a package script left running.
kill_chroot_processes() {
  local p pids=()
  for p in /proc/[0-9]*; do
    [ "$(readlink "$p/root" 2>/dev/null)" = "$root" ] && pids+=("${p#/proc/}")
  done
  [ ${#pids[@]} -gt 0 ] || return 0
  kill "${pids[@]}" 2>/dev/null || true
  for _ in $(seq 1 20); do
    kill -0 "${pids[@]}" 2>/dev/null || return 0
    sleep 0.1
  done
  kill -9 "${pids[@]}" 2>/dev/null || true
  sleep 0.2
}

# Unmounts everything below the chroot, lazily where a plain unmount is refused. Succeeds only
# when findmnt shows nothing mounted there any more.
unmount_chroot() {
  local target
  for _ in 1 2 3; do
    [ -n "$(mounts_under "$root")" ] || return 0
    while read -r target; do
      umount "$target" 2>/dev/null || umount -l "$target" 2>/dev/null || true
    done < <(mounts_under "$root")
  done
  [ -z "$(mounts_under "$root")" ]
}

# Empties the chroot folder; never while anything is mounted in it, since removing files through
# a bind mount would remove this machine's own files.
remove_root_contents() {
  if [ -n "$(mounts_under "$root")" ]; then
    echo "WARNING: still mounted below $root, so it is left in place:" >&2
    mounts_under "$root" >&2
    return 1
  fi
  find "$root" -mindepth 1 -maxdepth 1 -exec rm -rf --one-file-system {} +
}

teardown_chroot() {
  [ -n "$root" ] && [ -d "$root" ] || return 0
  kill_chroot_processes
  rm -f "$root.debootstrap.log"
  unmount_chroot || true
  if remove_root_contents; then
    rmdir "$root"
  fi
  root=""
}

cleanup() {
  set +e
  # A signal can arrive while a function's output is redirected to a log inside the chroot;
  # what cleanup says goes to the script's own output.
  exec 1>&3 2>&4
  teardown_chroot
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  [ -n "$host_installed" ] && apt-get remove -y -qq pelrin >/dev/null 2>&1
  [ -n "$workdir" ] && rm -rf "$workdir"
  say "package check took $(elapsed)"
}

# ---------------------------------------------------------------------------------------------

if [ "$(id -u)" -ne 0 ]; then
  echo "SKIP: the package check makes a Debian chroot and installs a .deb in it, which needs root" \
       "(run: sudo scripts/test-deb.sh)."
  exit 0
fi

exec 3>&1 4>&2  # the script's own output, for cleanup()
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

build_deb
chroot_check
if [ -n "$unavailable" ]; then
  echo "clean-chroot check not possible here: $unavailable; checked on this machine instead"
  teardown_chroot
  host_check
fi
