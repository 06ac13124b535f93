#!/bin/sh
# The rule on a real-style collection: pelrin-collection writes ALBUMS album folders (tagged mp3,
# FLAC, Ogg Vorbis, Opus and m4a files, some albums untagged, untagged mixtapes and singles, with
# covers, playlists and cue sheets beside them) and the name a careful person wants for each file.
# pelrin-cli then plans and runs a job with both rule options on; the check counts the files that
# got the wanted name, those left as they were and those damaged (a changed name that is not the
# wanted one), compares the plan's new names with the job's, and undoes the job, which must give
# back every name and every byte.
#
#   bench/collection-check.sh [BUILD_DIR] [ALBUMS]      (defaults: build, 60)
#
# Exit status 0 when at least 98 % of the files got the wanted name, none was damaged, the plan
# and the job agree and the undo is exact.
set -eu

build=${1:-build}
albums=${2:-60}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM
# The job's journal and settings go to a home of its own.
export HOME="$work/home"
mkdir -p "$HOME"

"$build/bench/pelrin-collection" make "$work/music" "$albums" "$work/wanted.txt"

# Every file's name and bytes.
snapshot() {
  (cd "$work/music" && find . -type f -print0 | LC_ALL=C sort -z | xargs -0 sha256sum)
}
before=$(snapshot)

cli="$build/cli/pelrin-cli -t music --separators --keep-title-numbers --skip -q"
$cli -n "$work/music" >"$work/plan.txt" 2>"$work/plan.err" || true
$cli "$work/music" >"$work/job.txt" 2>"$work/job.err" || true
tail -n 1 "$work/job.err"

status=0
"$build/bench/pelrin-collection" check "$work/music" "$work/wanted.txt" || status=1

renames() { grep " is now " "$1" | LC_ALL=C sort; }
if [ "$(renames "$work/plan.txt")" != "$(renames "$work/job.txt")" ]; then
  echo "the dry run and the job give different names:"
  diff "$work/plan.txt" "$work/job.txt" || true
  status=1
fi

$build/cli/pelrin-cli --undo -y -q >/dev/null 2>"$work/undo.err" || true
if [ "$before" != "$(snapshot)" ]; then
  echo "the undo did not give back every name and byte"
  status=1
else
  echo "the undo gave back every name and byte"
fi
exit $status
