// The text of a results line, shared by the results file and every output that writes text.

#include "engine/results/resultsoutput.h"

namespace pelrin {

namespace {

// The writer used when none is given: wraps the name in single quotes and copies its bytes
// unchanged, with no escaping of quotes inside it.
void AppendAsItIs(std::string* line, std::string_view name)
{
    line->append("'").append(name).append("'");
}

// The lines of files named like a track and of playlists.
void FormatPlaylistLine(std::string* out, LineKind kind, std::string_view name,
                        std::string_view newName, std::string_view reason, NameWriter write)
{
    // Every kind that reaches here starts with the name, even one with no case below, which is
    // then left as the bare name.
    write(out, name);
    switch (kind) {
    case LineKind::kFollowed:
        out->append(" follows its track as ");
        write(out, newName);
        break;
    case LineKind::kNotFollowed:
        out->append(" does not follow its track to ");
        write(out, newName);
        out->append(": ").append(reason);
        break;
    case LineKind::kPlaylistUpdated:
        // The entry count arrives as text, so only the exact string "1" gives the singular: "1"
        // reads "1 entry", while "2" or "01" read "2 entries" or "01 entries".
        out->append(" was updated: ").append(reason).append(reason == "1" ? " entry" : " entries");
        break;
    case LineKind::kPlaylistNotUpdated:
        out->append(" was not updated: ").append(reason);
        break;
    case LineKind::kPlaylistRestored:
        out->append(" has its content from before the job back");
        break;
    case LineKind::kPlaylistNotRestored:
        out->append(" was not given its content from before the job back: ").append(reason);
        break;
    // The caller still ends this line with a newline.
    default:
        break;
    }
}

// "'P' would ask: no name is left", or "... 'NEW' is taken".
void FormatWouldAsk(std::string* out, std::string_view name, std::string_view newName,
                    NameWriter write)
{
    write(out, name);
    out->append(" would ask: ");
    // An empty newName means no free name was found, so the line names none.
    if (newName.empty()) {
        out->append("no name is left");
        return;
    }
    write(out, newName);
    out->append(" is taken");
}

} // namespace

void FormatResultLine(std::string* out, LineKind kind, std::string_view name,
                      std::string_view newName, std::string_view reason, NameWriter write)
{
    // A null writer falls back to plain quoting, so every caller gets quoted names.
    if (!write)
        write = &AppendAsItIs;
    switch (kind) {
    case LineKind::kRenamed:
        write(out, name);
        out->append(" is now ");
        write(out, newName);
        break;
    case LineKind::kKept:
        write(out, name);
        out->append(" is still ");
        // The name is written twice on purpose: the line says the file kept its own name.
        write(out, name);
        break;
    case LineKind::kKeptByTag:
        write(out, name);
        out->append(" was kept: ").append(reason);
        // A file kept by its folder names no tag.
        if (!newName.empty()) {
            out->push_back(' ');
            write(out, newName);
        }
        break;
    case LineKind::kNotRenamed:
    case LineKind::kNotRenamedBack:
        write(out, name);
        // Both kinds share one line shape; only the verb phrase differs.
        out->append(kind == LineKind::kNotRenamed ? " was not renamed to " : " was not renamed back to ");
        write(out, newName);
        out->append(": ").append(reason);
        break;
    case LineKind::kNotSearched:
        write(out, name);
        out->append(" was not searched: ").append(reason);
        break;
    case LineKind::kHidden:
        write(out, name);
        out->append(" was not renamed: the new name ");
        write(out, newName);
        out->append(" would hide the file");
        break;
    case LineKind::kWouldAsk:
        FormatWouldAsk(out, name, newName, write);
        break;
    case LineKind::kSkipped:
        // Returning here skips the newline too, so a skipped question leaves no text at all.
        return;
    case LineKind::kStopped:
        // The reason is the whole sentence: no name is written.
        out->append(reason);
        break;
    default:
        FormatPlaylistLine(out, kind, name, newName, reason, write);
        break;
    }
    // Every kind but kSkipped ends with exactly one newline, so each Commit writes only whole
    // lines.
    out->push_back('\n');
}

} // namespace pelrin
