#!/usr/bin/env bash
# Proves the Debian package end to end: builds it with CPack, installs it with
# `apt-get install ./pelrin_*.deb`, checks the installed files, starts `pelrin` under Xvfb and waits
# for its main window, then removes the package again. Installing needs root; without it the check
# is skipped with a message.
set -euo pipefail
cd "$(dirname "$0")/.."

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  if sudo -n true 2>/dev/null; then
    SUDO="sudo"
  else
    echo "SKIP: the package check installs a .deb with apt-get and needs root (or password-less sudo)."
    exit 0
  fi
fi

build=build-deb
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DPELRIN_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target pelrin pelrin_desktop_icons >/dev/null
rm -f "$build"/pelrin_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls "$build"/pelrin_*.deb)
echo "Package: $deb"
dpkg-deb -f "$deb" Package Version Depends

workdir=$(mktemp -d)
xvfb_pid=""
app_pid=""
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  $SUDO apt-get remove -y -qq pelrin >/dev/null 2>&1 || true
  rm -rf "$workdir"
}
trap cleanup EXIT

DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "./$deb" >/dev/null

fail() { echo "FAIL: $*"; exit 1; }
for f in /usr/bin/pelrin /usr/share/applications/pelrin.desktop \
         /usr/share/metainfo/org.pelrin.pelrin.metainfo.xml \
         /usr/share/icons/hicolor/32x32/apps/pelrin.png \
         /usr/share/icons/hicolor/256x256/apps/pelrin.png; do
  [ -e "$f" ] || fail "$f is not installed"
done
desktop-file-validate /usr/share/applications/pelrin.desktop
appstreamcli validate --no-net /usr/share/metainfo/org.pelrin.pelrin.metainfo.xml >/dev/null \
  || fail "appstreamcli rejects the metainfo file"

display=":$((90 + RANDOM % 100))"
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
sleep 1
(cd "$workdir" && env -u QT_QPA_PLATFORM DISPLAY="$display" XDG_CONFIG_HOME="$workdir/config" \
   /usr/bin/pelrin >/dev/null 2>&1) &
app_pid=$!

window=""
for _ in $(seq 1 30); do
  window=$(DISPLAY="$display" xdotool search --name '^PelRin$' 2>/dev/null | head -n 1 || true)
  [ -n "$window" ] && break
  sleep 0.5
done
[ -n "$window" ] || fail "the installed pelrin showed no window titled PelRin"
DISPLAY="$display" xwininfo -id "$window" | grep -E 'Width|Height'
echo "PASS: the installed package starts and shows its main window"
