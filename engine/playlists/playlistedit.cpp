/*
 * Builds a playlist's new bytes in one pass. Everything between edited names is copied unchanged,
 * and each edited entry's file-name part is replaced with the new name.
 */
#include "engine/playlists/playlistedit.h"

namespace pelrin {

RewrittenPlaylist RewritePlaylist(const Playlist& playlist, const EntryContext& context,
                                  const std::vector<EntryEdit>& edits)
{
    RewrittenPlaylist out;
    const std::string_view content = playlist.content;
    std::size_t copied = 0;
    // The edits come in the order of the entries, which is the order of their bytes.
    for (const EntryEdit& edit : edits) {
        const EntrySpan span = playlist.entries[edit.entry];
        const std::string_view text = content.substr(span.begin, span.end - span.begin);
        const std::optional<EntryLocation> location = ResolveEntry(text, context, edit.backslashes);
        // An entry that no longer resolves is left unchanged and not counted.
        if (!location)
            continue;
        const std::optional<std::string> name = EntryName(edit.newName, *location, context,
                                                          edit.backslashes);
        // A name EntryName can't write leaves the old entry in place, and only the first such name
        // is reported.
        if (!name) {
            if (out.unwritable.empty())
                out.unwritable = edit.newName;
            continue;
        }
        // The entry's bytes before its name, such as its folder part, are copied with the gap.
        // Setting copied to span.end means the edits must rise in byte order.
        const std::size_t nameBegin = span.begin + location->nameBegin;
        out.content.append(content.substr(copied, nameBegin - copied)).append(*name);
        copied = span.end;
        ++out.changed;
    }
    out.content.append(content.substr(copied));
    return out;
}

} // namespace pelrin
