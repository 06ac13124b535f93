#!/usr/bin/env bash
# Makes the screenshots of the user's guide again: starts PelRin under Xvfb with a window manager,
# drives it with xdotool through the preview of a job, a renaming job with both questions, the
# picture options and the help boxes, and saves each window as a PNG in docs/screenshots/ (or the
# folder given).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
out=${1:-$root/docs/screenshots}
scripts/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default -j"$(nproc)" --target pelrin >/dev/null
mkdir -p "$out"

# A fixed folder, so that the paths in the pictures are short and the same on every run.
work="${TMPDIR:-/tmp}/pelrin-demo"
rm -rf "$work"
mkdir -p "$work"
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

# shellcheck source=xsession.sh
source "$root/scripts/xsession.sh"
start_x_session

# A small music tree: the first job meets one name with nothing left (question 1), the second one
# a name that is taken (question 2).
album1="$work/Music/Miles Davis/Kind of Blue"
album2="$work/Music/Pink Floyd/The Wall"
mkdir -p "$album1" "$album2" "$work/cwd" "$work/config"
touch "$album1/01 So What.mp3" "$album1/02 Freddie Freeloader.mp3" "$album1/03 Blue in Green.MP3" \
      "$album1/123.mp3" "$album1/cover.jpg"
touch "$album2/01 In the Flesh.mp3" "$album2/02 Another Brick in the Wall.mp3" \
      "$album2/Another Brick in the Wall.mp3"
printf '[PelRin]\nPicCode=1000\nTypeCode=0100\n' > "$work/config/KESTREL.INI"

(cd "$work/cwd" && XDG_CONFIG_HOME="$work/config" XDG_STATE_HOME="$work/state" QT_QPA_PLATFORM=xcb "$root/build/app/pelrin") &
pids+=($!)

# Saves a window with its frame.
shot() {
  sleep 0.6
  import -frame -window "$1" "$out/$2.png"
  echo "saved $out/$2.png"
}


main=$(wait_window PelRin)
shot "$main" main-window

# The preview of a job over the whole tree, closed again without renaming anything.
focus "$main"; xdotool key alt+f v
dir=$(wait_window "Address of Parent Directory ")
focus "$dir"; xdotool key ctrl+a; xdotool type --delay 60 "$work/Music"
click_dlu "$dir" 240 155 196 136          # "Rename Files"
preview=$(wait_window "Preview")
shot "$preview" preview
focus "$preview"; xdotool key Escape
sleep 0.5

# First job: type the top directory, keep the stored "mp3 files", answer question 1 with a name.
focus "$main"; xdotool key alt+f s
dir=$(wait_window "Address of Parent Directory ")
focus "$dir"; xdotool key ctrl+a; xdotool type --delay 60 "$work/Music/Miles Davis"
shot "$dir" directory-dialog
click_dlu "$dir" 240 155 196 136          # "Rename Files"
q=$(wait_window "No name problem")
shot "$q" question-1
click_dlu "$q" 240 160 52 54              # "Provide Name"
click_dlu "$q" 240 160 100 87             # the name entry
focus "$q"; xdotool type --delay 60 "Intro"
shot "$q" question-1-name
click_dlu "$q" 240 160 185 133            # "DoThat!"
sleep 1.0
shot "$main" job-finished
sleep 3
note=$(wait_window "Job finished")     # the note beside the window tells how the job ended
shot "$note" job-note

# Second job, from the File menu (the Start button is gone): question 2, skipped.
focus "$main"; xdotool key alt+f s
dir=$(wait_window "Address of Parent Directory ")
focus "$dir"; xdotool key ctrl+a; xdotool type --delay 60 "$work/Music/Pink Floyd"
click_dlu "$dir" 240 155 196 136
q=$(wait_window "No name problem")
shot "$q" question-2
click_dlu "$q" 240 160 185 133
sleep 4

focus "$main"; xdotool key alt+o p
opts=$(wait_window "Picture options")
shot "$opts" picture-options
focus "$opts"; xdotool key Escape
sleep 0.5

focus "$main"; xdotool key alt+o r
opts=$(wait_window "Rename options")
shot "$opts" rename-options
focus "$opts"; xdotool key Escape

for box in "g:General Help:general-help" "a:About PelRin:about"; do
  IFS=: read -r key title file <<<"$box"
  focus "$main"; xdotool key alt+h "$key"
  w=$(wait_window "$title")
  shot "$w" "$file"
  focus "$w"; xdotool key Escape
  sleep 0.5
done

# Undo Last Job takes the second job back: its question, then what it did.
focus "$main"; xdotool key alt+f u
u=$(wait_window "Undo Last Job")
shot "$u" undo-question
focus "$u"; xdotool key Return           # "Yes"
sleep 1
u=$(wait_window "Job finished")         # the note beside the window tells how it ended
shot "$u" undo-done
sleep 0.5

echo "results.txt of the undo:"
cat "$work/cwd/results.txt"
