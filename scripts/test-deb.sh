#!/usr/bin/env bash
# Proves the Debian package end to end: builds it with CPack, runs lintian on it, installs it with
# `apt-get install ./pelrin_*.deb` on a clean, minimal Debian 12 (a debootstrap chroot, so the
# package's declared dependencies are all that is there besides the base system), checks the
# installed files, starts the installed `pelrin` under Xvfb and waits for its main window.
#
# The minimal system is made once with debootstrap, from the Debian mirror named in this machine's
# own apt sources, and kept as a tarball in the cache folder (/var/cache/pelrin by default), so
# later runs only unpack it. When no chroot can be made here (no mirror in the apt sources, the
# mirror cannot be reached, or the mounts a chroot needs are refused), the package is checked
# without installing it: unpacked into a temporary folder, its files and dependencies checked and
# the unpacked program started. That proves less, and the output says loudly that the clean-system
# check was skipped. Nothing is ever installed on this machine. Everything here needs root; without
# it the check is skipped with a message.
#
# Environment:
#   PELRIN_DEB_CHECK      auto (default): the clean-system check, or the unpacked check when no
#                         chroot can be made; chroot: fail instead of falling back; unpacked: only
#                         the unpacked check.
#   PELRIN_DEB_FILE       checks this .deb instead of building one.
#   PELRIN_DEB_BUILD_DIR  (default build-deb) the CMake build folder for the package.
#   PELRIN_DEB_REUSE_BUILD
#                         when set to 1, PELRIN_DEB_BUILD_DIR is a build that is already configured
#                         and built (scripts/test.sh passes its plain build): CPack packs it as it
#                         is, with no configure and no build of its own.
#   PELRIN_CHROOT_CACHE   (default /var/cache/pelrin) holds the cached base system.
#   PELRIN_DEB_SCREENSHOT when set, a PNG file to save a picture of the window to.
set -euo pipefail
cd "$(dirname "$0")/.."

readonly SUITE=bookworm
readonly BUILD_DIR=${PELRIN_DEB_BUILD_DIR:-build-deb}
readonly CACHE_DIR=${PELRIN_CHROOT_CACHE:-/var/cache/pelrin}
readonly CHECK_MODE=${PELRIN_DEB_CHECK:-auto}
readonly WINDOW_WAIT_SECONDS=20
readonly INSTALLED_FILES=(
  /usr/bin/pelrin
  /usr/bin/pelrin-cli
  /usr/share/man/man1/pelrin.1.gz
  /usr/share/man/man1/pelrin-cli.1.gz
  /usr/share/bash-completion/completions/pelrin-cli
  /usr/share/zsh/vendor-completions/_pelrin-cli
  /usr/share/fish/vendor_completions.d/pelrin-cli.fish
  /usr/share/doc/pelrin/copyright
  /usr/share/doc/pelrin/changelog.gz
  /usr/share/applications/pelrin.desktop
  /usr/share/metainfo/org.pelrin.pelrin.metainfo.xml
  /usr/share/icons/hicolor/32x32/apps/pelrin.png
  /usr/share/icons/hicolor/256x256/apps/pelrin.png
)

# State that cleanup() undoes; each stays empty until the thing it names exists.
deb=""              # the package being checked
mirror=""           # the Debian archive the chroot is made from
root=""             # the chroot folder (absolute, symlink-free)
workdir=""          # scratch folder of the unpacked check
xvfb_pid=""
app_pid=""          # the started pelrin (inside the chroot, or unpacked on this machine)
unavailable=""      # why the clean-chroot check cannot run here; empty while it can
started=$SECONDS

say() { echo "-- $*"; }
fail() { echo "FAIL: $*" >&2; exit 1; }
elapsed() { echo "$((SECONDS - started)) s"; }

# A message nobody can miss in a long test log.
shout() {
  local line
  echo "################################################################################"
  for line in "$@"; do echo "## $line"; done
  echo "################################################################################"
}

# ---------------------------------------------------------------------------------------------
# Building the package

# CPack builds every target before it packs, so the whole project is built here (without tests),
# unless an existing build is reused; that build is already complete, so CPack's build is a no-op.
build_deb() {
  if [ -n "${PELRIN_DEB_FILE:-}" ]; then
    deb=$(realpath "$PELRIN_DEB_FILE")
    say "package (not built here): $deb"
  else
    if [ "${PELRIN_DEB_REUSE_BUILD:-}" = 1 ]; then
      [ -f "$BUILD_DIR/CMakeCache.txt" ] || fail "PELRIN_DEB_REUSE_BUILD=1, but $BUILD_DIR is no CMake build"
      say "packing the existing build in $BUILD_DIR"
    else
      cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=Release -DPELRIN_BUILD_TESTS=OFF >/dev/null
      cmake --build "$BUILD_DIR" -j"$(nproc)" >/dev/null
    fi
    rm -f "$BUILD_DIR"/pelrin_*.deb
    (cd "$BUILD_DIR" && cpack -G DEB >/dev/null)
    deb=$(realpath "$(ls "$BUILD_DIR"/pelrin_*.deb)")
    say "package: $deb (built after $(elapsed))"
  fi
  dpkg-deb -f "$deb" Package Version Depends
}

# Debian's own package checker: any error or warning fails the check. Tags the package overrides
# on purpose are listed, with their reasons, in docs/packaging.md.
run_lintian() {
  local out status=0
  command -v lintian >/dev/null \
    || fail "lintian is not installed (scripts/install-deps.sh installs it)"
  out=$(lintian --fail-on error,warning "$deb" 2>&1) || status=$?
  out=$(grep -v 'running with root privileges' <<<"$out" || true)
  [ -z "$out" ] || echo "$out"
  [ "$status" -eq 0 ] || fail "lintian finds errors or warnings in the package (exit status $status)"
  say "lintian: no errors, no warnings"
}

# ---------------------------------------------------------------------------------------------
# Checks shared by the clean-chroot check and the unpacked check; $1 is the folder the package is
# installed (the chroot) or unpacked in.

check_installed_files() {
  local prefix=$1 f
  for f in "${INSTALLED_FILES[@]}"; do
    [ -e "$prefix$f" ] || fail "$f is not installed"
  done
  # The validators come from this machine; they only read the files.
  local said
  said=$(desktop-file-validate "$prefix/usr/share/applications/pelrin.desktop" 2>&1) && [ -z "$said" ] \
    || fail "desktop-file-validate rejects the desktop entry or hints: $said"
  # "Open With" on a folder lists PelRin and hands it the folder.
  grep -qx 'Exec=pelrin %f' "$prefix/usr/share/applications/pelrin.desktop" \
    && grep -qx 'MimeType=inode/directory;' "$prefix/usr/share/applications/pelrin.desktop" \
    || fail "the desktop entry does not open folders (Exec=pelrin %f, MimeType=inode/directory;)"
  appstreamcli validate --no-net "$prefix/usr/share/metainfo/org.pelrin.pelrin.metainfo.xml" \
    >/dev/null || fail "appstreamcli rejects the metainfo file"
  say "installed files are in place and valid"
}

# The installed package that holds the shared library $1 (a soname) on this machine, found among
# the library folders of this machine's architecture; empty when no package holds it.
library_package() {
  local soname=$1 multiarch
  multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH 2>/dev/null || gcc -print-multiarch)
  dpkg -S "*/$soname" 2>/dev/null | awk -v want="$soname" -v ma="$multiarch" '
    {
      split_at = index($0, ": ")
      path = substr($0, split_at + 2)
      n = split(path, parts, "/")
      if (parts[n] != want) next
      dir = substr(path, 1, length(path) - length(want) - 1)
      if (dir != "/lib/" ma && dir != "/usr/lib/" ma && dir != "/lib" && dir != "/usr/lib") next
      owner = substr($0, 1, split_at - 1)
      sub(/,.*/, "", owner)   # several packages share the path: the first will do
      sub(/:.*/, "", owner)   # the architecture qualifier
      print owner
      exit
    }'
}

# The files of the package that its owner may run (programs, and scripts, which are no ELF files),
# as absolute paths.
package_executables() {
  dpkg-deb -c "$deb" | awk '$1 ~ /^-..x/ { path = $6; sub(/^\./, "", path); print path }'
}

# Every shared library that a program of the package, installed or unpacked under $1, links
# directly must come from a package named in the package's Depends (as one of the choices of an
# entry). The owners are looked up among this machine's installed packages, which is where the
# programs were built.
check_depends() {
  local tree=$1 depends path file soname owner missing=() count=0
  depends=$(dpkg-deb -f "$deb" Depends | tr ',|' '\n\n' \
              | sed -E 's/\(.*\)//; s/:any//; s/[[:space:]]//g' | sed '/^$/d' | sort -u)
  # A library may live in a package that a named dependency pulls in with an exact version
  # (libtag1v5 depends on libtag1v5-vanilla, which holds libtag.so.1): such a package counts too.
  local named
  for named in $depends; do
    depends+=$'\n'$(dpkg-query -W -f='${Depends}' "$named" 2>/dev/null | tr ',|' '\n\n' \
                       | sed -E 's/\(.*\)//; s/:any//; s/[[:space:]]//g' | sed '/^$/d')
  done
  depends=$(sort -u <<<"$depends")
  while IFS= read -r path; do
    file=$tree$path
    readelf -h "$file" >/dev/null 2>&1 || continue  # not an ELF file
    while IFS= read -r soname; do
      count=$((count + 1))
      owner=$(library_package "$soname")
      if [ -z "$owner" ]; then
        missing+=("$soname (needed by $path; no installed package holds it)")
      elif ! grep -qxF "$owner" <<<"$depends"; then
        missing+=("$owner (holds $soname, needed by $path)")
      fi
    done < <(readelf -d "$file" | sed -nE 's/.*\(NEEDED\).*\[(.*)\]$/\1/p')
  done < <(package_executables)
  [ "$count" -gt 0 ] || fail "no program in the package links any shared library"
  if [ ${#missing[@]} -gt 0 ]; then
    printf '  not in Depends: %s\n' "${missing[@]}" >&2
    fail "the package's Depends lack libraries its programs need"
  fi
  say "Depends names the package of each of the $count libraries the programs link"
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

# This machine's apt entries for the release and its companions (-updates, -security, ...), from
# /etc/apt/sources.list and /etc/apt/sources.list.d (both the one-line and the deb822 format), one
# "URI SUITE COMPONENTS..." line each. Source entries, disabled stanzas and other releases are left
# out. The repository names no mirror of its own: the chroot uses exactly what this machine uses.
host_debian_entries() {
  local file
  {
    for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
      [ -r "$file" ] || continue
      awk '
        { sub(/#.*/, "") }
        $1 == "deb" {
          i = 2
          if ($i ~ /^\[/) { while (i <= NF && $i !~ /\]$/) i++; i++ }
          line = $i
          for (j = i + 1; j <= NF; j++) line = line " " $j
          print line
        }' "$file"
    done
    for file in /etc/apt/sources.list.d/*.sources; do
      [ -r "$file" ] || continue
      awk '
        function flush(   n, m, i, j, u, x) {
          if (f["types"] ~ /(^| )deb( |$)/ && tolower(f["enabled"]) != "no") {
            n = split(f["uris"], u, " ")
            m = split(f["suites"], x, " ")
            for (i = 1; i <= n; i++)
              for (j = 1; j <= m; j++) print u[i], x[j], f["components"]
          }
          delete f
          key = ""
        }
        /^#/          { next }
        /^[ \t]*$/    { flush(); next }
        /^[ \t]/      { if (key != "") f[key] = f[key] " " $0; next }
        {
          key = tolower(substr($0, 1, index($0, ":") - 1))
          f[key] = substr($0, index($0, ":") + 1)
          gsub(/^[ \t]+|[ \t]+$/, "", f[key])
        }
        END { flush() }' "$file"
    done
  } | awk -v suite="$SUITE" '
        { $1 = $1 }  # squeezes the blanks
        ($2 == suite || index($2, suite "-") == 1) && $1 ~ /^(https?|file):/ && !seen[$0]++'
}

# The archive the base system comes from: the first of this machine's entries for the release
# itself (not -updates or -security). Empty when the apt sources have none.
host_mirror() {
  host_debian_entries | awk -v suite="$SUITE" '$2 == suite { print $1; exit }'
}

# Gives up early, with a reason, where the mirror cannot be reached: debootstrap and apt would
# otherwise wait out long network timeouts.
probe_mirror() {
  if ! command -v debootstrap >/dev/null; then
    unavailable="debootstrap is not installed (scripts/install-deps.sh installs it)"
  elif [[ $mirror == file:* ]]; then
    [ -r "${mirror#file:}/dists/$SUITE/Release" ] \
      || unavailable="the Debian mirror $mirror has no $SUITE release"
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

# Points the chroot's apt at the same Debian archives as this machine (updates and security
# included), with this machine's settings for checking release dates (a snapshot mirror's Release
# files carry dates that have passed).
configure_chroot_apt() {
  # Without Signed-By: the chroot's debian-archive-keyring is trusted for Debian's archives.
  host_debian_entries | sed 's/^/deb /' >"$root/etc/apt/sources.list"
  rm -f "$root"/etc/apt/sources.list.d/*.list "$root"/etc/apt/sources.list.d/*.sources
  apt-config dump | grep -E '^Acquire::Check-(Valid-Until|Date) ' \
    >"$root/etc/apt/apt.conf.d/99pelrin-host-mirror" || true
  # No service of an installed package is started inside the chroot.
  printf '#!/bin/sh\nexit 101\n' >"$root/usr/sbin/policy-rc.d"
  chmod 755 "$root/usr/sbin/policy-rc.d"
  cp /etc/resolv.conf "$root/etc/resolv.conf"
}

# /proc is needed by dpkg and by Qt (the program's own path); the X socket folder is shared
# read-only, so nothing in the chroot can remove this machine's X sockets. Xvfb runs already, so
# /tmp/.X11-unix exists (on a machine where no X server ever ran, Xvfb is what makes it). Only a
# refusal (no permission to mount, as in an unprivileged container) makes the check fall back; any
# other failure is a fault of this script and fails the check.
mount_chroot() {
  local error
  [ -d /tmp/.X11-unix ] || fail "/tmp/.X11-unix is missing although Xvfb runs"
  mkdir -p "$root/tmp/.X11-unix"
  if error=$( { mount -t proc proc "$root/proc" \
                && mount --bind /tmp/.X11-unix "$root/tmp/.X11-unix" \
                && mount -o remount,bind,ro "$root/tmp/.X11-unix"; } 2>&1); then
    return 0
  fi
  echo "$error" >&2
  if grep -qiE 'permission denied|not permitted|must be superuser' <<<"$error"; then
    unavailable="this machine refuses the mounts a chroot needs (${error%%$'\n'*})"
    return 0
  fi
  fail "cannot mount /proc and /tmp/.X11-unix in the chroot: $error"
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
  if [ -z "$mirror" ]; then
    unavailable="this machine's apt sources (/etc/apt/sources.list, /etc/apt/sources.list.d) name no $SUITE archive"
    return 0
  fi
  say "Debian mirror from this machine's apt sources: $mirror"
  probe_mirror
  [ -z "$unavailable" ] || return 0

  root=$(realpath "$(mktemp -d /var/tmp/pelrin-chroot.XXXXXX)")
  prepare_base
  [ -z "$unavailable" ] || return 0
  say "base system ready after $(elapsed)"

  configure_chroot_apt
  start_xvfb
  mount_chroot
  [ -z "$unavailable" ] || return 0
  install_in_chroot
  [ -z "$unavailable" ] || return 0
  say "package installed after $(elapsed)"

  check_installed_files "$root"
  check_depends "$root"
  # The command line needs no display: a dry run on an empty folder must work as installed.
  mkdir -p "$root/tmp/empty"
  chroot "$root" /usr/bin/env -i HOME=/root /usr/bin/pelrin-cli --dry-run --quiet /tmp/empty \
    >/dev/null 2>&1 || fail "the installed pelrin-cli does not run a dry run"
  say "the installed pelrin-cli runs"
  start_in_chroot
  wait_for_window "$app_pid" "$root/tmp/pelrin.log"
  echo "PASS: on a clean Debian 12, apt-get installs the package and pelrin shows its main window"
}

# ---------------------------------------------------------------------------------------------
# Fallback: the package checked without installing it

# Unpacks the package into a temporary folder (dpkg-deb -x only writes files there; nothing is
# registered with dpkg and nothing on this machine changes), checks its files and its Depends, and
# starts the unpacked pelrin against this machine's libraries. A missing dependency cannot show as
# a failure to start here, since this machine has every Qt package; check_depends stands in for
# that, as far as the libraries the program links go.
unpacked_check() {
  local tree
  workdir=$(mktemp -d)
  tree="$workdir/pkg"
  dpkg-deb -x "$deb" "$tree"
  say "unpacked the package into $tree"
  check_installed_files "$tree"
  check_depends "$tree"
  [ -n "$xvfb_pid" ] || start_xvfb
  mkdir -p "$workdir/run"
  (cd "$workdir/run" && exec env -u QT_QPA_PLATFORM DISPLAY="$display" \
     XDG_CONFIG_HOME="$workdir/config" "$tree/usr/bin/pelrin" >"$workdir/pelrin.log" 2>&1) &
  app_pid=$!
  wait_for_window "$app_pid" "$workdir/pelrin.log"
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

case "$CHECK_MODE" in
  auto | chroot | unpacked) ;;
  *) fail "PELRIN_DEB_CHECK is '$CHECK_MODE'; it takes auto, chroot or unpacked" ;;
esac

build_deb
run_lintian
if [ "$CHECK_MODE" = unpacked ]; then
  unavailable="PELRIN_DEB_CHECK=unpacked asks for the unpacked check only"
else
  chroot_check
fi
if [ -n "$unavailable" ]; then
  [ "$CHECK_MODE" != chroot ] \
    || fail "the clean-system check cannot run here ($unavailable), and PELRIN_DEB_CHECK=chroot requires it"
  teardown_chroot
  shout "CLEAN-SYSTEM CHECK SKIPPED: $unavailable." \
        "The package is NOT installed on a clean Debian 12 here. It is only unpacked into a" \
        "temporary folder and checked there; nothing is installed on this machine."
  unpacked_check
  echo "PASS (clean-system check SKIPPED): lintian is clean, the unpacked package has its files," \
       "its Depends cover the libraries it links, and the unpacked pelrin shows its main window"
  shout "CLEAN-SYSTEM CHECK SKIPPED: $unavailable."
fi
