#!/usr/bin/env bash
# Playlists on a real-style collection: pelrin-collection writes ALBUMS album folders, each with an
# album playlist ("00 playlist.m3u", relative names) and a cue sheet; this adds two library-wide
# playlists with absolute paths (an .m3u8 with #EXTINF lines and CRLF ends, a .pls of file:// URLs)
# and a copy of each cue sheet named like the album's first track. Then, for every combination of
# the rule options, pelrin-cli runs a job with playlists on; after it no playlist entry that named
# a file of the collection names a missing file, and the undo gives back every name and byte.
#
#   bench/playlists-collection-check.sh [BUILD_DIR] [ALBUMS]      (defaults: build, 60)
#
# Exit status 0 when every combination leaves no broken entry and is undone exactly.
set -euo pipefail

build=${1:-build}
albums=${2:-60}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM
export HOME="$work/home" XDG_STATE_HOME="$work/home/state" XDG_CONFIG_HOME="$work/home/config"
mkdir -p "$HOME"
music="$work/music"
"$build/bench/pelrin-collection" make "$music" "$albums" "$work/wanted.txt" >/dev/null

urlencode() {
  local s=$1 out= c i
  for ((i = 0; i < ${#s}; i++)); do
    c=${s:i:1}
    case $c in [A-Za-z0-9/._~-]) out+=$c ;; *) out+=$(printf '%%%02X' "'$c") ;; esac
  done
  printf '%s' "$out"
}

# The library-wide playlists, and a cue sheet named like each album's first track.
{
  printf '#EXTM3U\r\n'
  find "$music" -type f \( -name '*.mp3' -o -name '*.flac' -o -name '*.ogg' -o -name '*.opus' -o -name '*.m4a' \) |
    LC_ALL=C sort | while IFS= read -r f; do printf '#EXTINF:-1,%s\r\n%s\r\n' "${f##*/}" "$f"; done
} >"$music/library.m3u8"
{
  echo '[playlist]'
  n=0
  find "$music" -type f -name '*.mp3' | LC_ALL=C sort | while IFS= read -r f; do
    n=$((n + 1)); printf 'File%d=file://%s\n' "$n" "$(urlencode "$f")"
  done
} >"$music/library.pls"
find "$music" -name album.cue | while IFS= read -r cue; do
  first=$(sed -n 's/^FILE "\(.*\)" WAVE$/\1/p' "$cue")
  [ -n "$first" ] && cp "$cue" "${cue%/*}/${first%.*}.cue"
done

snapshot() { (cd "$music" && find . -type f -print0 | LC_ALL=C sort -z | xargs -0 sha256sum); }
before=$(snapshot)

# Every entry of every playlist that names a file of the collection names one that exists.
broken_entries() {
  local list entry path folder broken=0
  while IFS= read -r -d '' list; do
    folder=${list%/*}
    while IFS= read -r entry; do
      entry=${entry%$'\r'}
      case $list in
        *.m3u | *.m3u8) [[ -z $entry || $entry == \#* ]] && continue ;;
        *.pls) [[ $entry == File*=* ]] || continue; entry=${entry#*=} ;;
        *.cue) [[ $entry =~ ^FILE\ \"(.*)\"\ [A-Z0-9]+$ ]] || continue; entry=${BASH_REMATCH[1]} ;;
      esac
      [[ -z $entry ]] && continue
      if [[ $entry == file://* ]]; then
        entry=${entry#file://}; printf -v path '%b' "${entry//%/\\x}"
      elif [[ $entry == /* ]]; then path=$entry
      else path=$folder/$entry; fi
      if [ ! -e "$path" ]; then echo "broken in ${list#$music/}: $entry"; broken=$((broken + 1)); fi
    done <"$list"
  done < <(find "$music" -type f \( -name '*.m3u' -o -name '*.m3u8' -o -name '*.pls' -o -name '*.cue' \) -print0)
  return $((broken > 0))
}

status=0
if ! broken_entries >/dev/null; then
  echo "the collection's playlists name missing files before any job"; status=1
fi
for options in "--no-separators --no-keep-title-numbers" "--separators --no-keep-title-numbers" \
               "--no-separators --keep-title-numbers" "--separators --keep-title-numbers"; do
  # shellcheck disable=SC2086
  "$build/cli/pelrin-cli" -t music $options --playlists --skip -q "$music" >"$work/job.txt" 2>"$work/job.err" || true
  updated=$(grep -c "' was updated: " "$work/job.txt" || true)
  followed=$(grep -c "' follows its track as '" "$work/job.txt" || true)
  if broken_entries >"$work/broken.txt"; then
    echo "$options: $(tail -n 1 "$work/job.err" | sed 's/^pelrin-cli: //'); $updated playlists updated, $followed followers; no broken entry"
  else
    echo "$options: $(wc -l <"$work/broken.txt") broken entries:"; head -n 5 "$work/broken.txt"; status=1
  fi
  "$build/cli/pelrin-cli" --undo -y -q >/dev/null 2>"$work/undo.err" || true
  if [ "$before" != "$(snapshot)" ]; then
    echo "$options: the undo did not give back every name and byte"; status=1
    diff <(echo "$before") <(snapshot) | head -n 5
  fi
done
[ $status -eq 0 ] && echo "every combination: no broken entry, and the undo gave back every name and byte"
exit $status
