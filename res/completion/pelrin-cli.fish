# fish completion for pelrin-cli, installed into fish's vendor completions folder.

# The types after those already typed: "-t mp3," offers mp3,m4a, mp3,flac and the other music
# types, in any letter case; "all" and "music" only come first.
function __pelrin_cli_types
    set -l value (string replace -r -- '^(--types=|-t)' '' (commandline -ct))
    # Quoted, so that an empty match stays one empty word.
    set -l typed "$(string match -r -- '^.*,' "$value")"
    set -l seen ",$(string lower -- "$typed")"
    for word in mp3 m4a m4p flac ogg oga opus wma wav aif aiff ape wv mpc dsf
        string match -q -- "*,$word,*" "$seen"; or echo "$typed$word"
    end
    if test -z "$typed"
        echo all
        echo music
    end
end

# The journals that --undo takes by name, as --jobs lists them.
function __pelrin_cli_journals
    set -l state $XDG_STATE_HOME
    test -n "$state"; or set state $HOME/.local/state
    for path in $state/pelrin/jobs/*.journal
        test -f $path; and string replace -r -- '.*/' '' $path
    end
end

complete -c pelrin-cli -f
complete -c pelrin-cli -s t -l types -x -a '(__pelrin_cli_types)' -d 'File types'
complete -c pelrin-cli -s n -l dry-run -d 'Rename nothing; print what the job would do'
complete -c pelrin-cli -s o -l results -r -F -d 'Also write the lines to FILE'
complete -c pelrin-cli -s 0 -l null -d 'Print records of NUL-ended fields'
complete -c pelrin-cli -l skip -d 'Answer every question with skip'
complete -c pelrin-cli -l separators -d "Also remove one '-', '.', '_' or dash after the number"
complete -c pelrin-cli -l no-separators -d 'Turn the separators option off'
complete -c pelrin-cli -l keep-title-numbers -d 'Let the title and artist tags say where the number ends'
complete -c pelrin-cli -l no-keep-title-numbers -d 'Turn the tags option off'
complete -c pelrin-cli -l playlists -d 'Playlists, cue sheets and files named like a track follow the renames'
complete -c pelrin-cli -l no-playlists -d 'Leave playlists and files named like a track as they are'
complete -c pelrin-cli -l playlists-in -r -a '(__fish_complete_directories)' -d 'Also update the playlists in this folder'
complete -c pelrin-cli -s q -l quiet -d 'Show no progress'
complete -c pelrin-cli -l undo -a '(__pelrin_cli_journals)' -d 'Give the files of the last job their old names back'
complete -c pelrin-cli -s y -l yes -d 'Undo without asking'
complete -c pelrin-cli -l changed -d 'With --undo: also files changed after the job'
complete -c pelrin-cli -l jobs -d 'List the jobs that can be undone'
complete -c pelrin-cli -s h -l help -d 'Show the help'
complete -c pelrin-cli -s V -l version -d 'Show the version'
# After --undo a journal; otherwise the folder to work on.
complete -c pelrin-cli -n '__fish_seen_argument -l undo' -a '(__pelrin_cli_journals)'
complete -c pelrin-cli -n 'not __fish_seen_argument -l undo -l jobs' -a '(__fish_complete_directories)'
