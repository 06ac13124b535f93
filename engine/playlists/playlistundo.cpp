/*
 * Gives playlists edited by a job their earlier bytes back from the store kept beside the job's
 * journal. RestorePlaylists reads the store and walks its edits newest first. For each edit,
 * UndoEdit uses LookAt to compare the file's current bytes with the original and with the job's
 * recorded size and hash. A Restorer replaces the files that still hold the job's bytes and writes
 * a result line per playlist. Playlists edited since are gathered for one question, and a failed
 * output line stops the undo.
 */
#include "engine/playlists/playlistundo.h"

#include "engine/playlists/originalstore.h"
#include "engine/playlists/playlistformat.h"
#include "engine/playlists/safereplace.h"
#include "engine/results/resultsoutput.h"
#include "platform/os/fileio.h"
#include "platform/os/handles.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace pelrin {

std::string PlaylistsChangedQuestionText(std::size_t count)
{
    // With count 1 the text reads "1 playlist was edited after the job. Give it its content...";
    // any other count, 0 included, takes the plural forms.
    return std::to_string(count) + (count == 1 ? " playlist was" : " playlists were") +
           " edited after the job. Give " + (count == 1 ? "it its" : "them their") +
           " content from before the job back? The changes made since would be lost.";
}

namespace {

enum class Found { kOurs, kOriginal, kChanged, kGone, kLink, kUnreadable };

// now is the lstat of the written path. Restore later passes it to ReplaceFile as the expected
// state, so a file whose device, inode, size or time changed after the look is refused.
struct Look {
    Found found = Found::kGone;
    struct stat now {};
    std::string reason;
};

// What is at the edit's path now, compared with what the job wrote and what was there before.
// FIXME: on a drive mounted elsewhere since the job, the playlists are still looked for at the
// job's paths (the undo finds the files through the journal's volume, the store knows only paths).
// Where the job left the new bytes.
const std::string& WrittenPath(const StoredEdit& edit)
{
    return edit.newPath.empty() ? edit.path : edit.newPath;
}

Look LookAt(const StoredEdit& edit, const std::string& original)
{
    Look look;
    const std::string& path = WrittenPath(edit);
    if (::lstat(path.c_str(), &look.now) != 0) {
        // Only a missing file counts as gone; any other lstat failure is unreadable, with the
        // error text.
        look.found = errno == ENOENT ? Found::kGone : Found::kUnreadable;
        look.reason = std::strerror(errno);
        return look;
    }
    // A folder, device or link all count as kLink, which the undo reports as no longer a file.
    if (S_ISLNK(look.now.st_mode) || !S_ISREG(look.now.st_mode)) {
        look.found = Found::kLink;
        return look;
    }
    FdHandle fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    std::string bytes;
    if (static_cast<std::uint64_t>(look.now.st_size) > kMaxPlaylistSize) {
        look.found = Found::kChanged;
        return look;
    }
    if (const int error = !fd ? errno : ReadAll(fd.get(), &bytes); error != 0) {
        look.found = Found::kUnreadable;
        look.reason = std::strerror(error);
        return look;
    }
    // The original is checked first, so a file that already holds its pre-job bytes is only
    // marked. The job's bytes are recognised by size and then hash, and anything else is an edit
    // made since.
    if (bytes == original)
        look.found = Found::kOriginal;
    else if (bytes.size() == edit.newSize && ContentHash(bytes) == edit.newHash)
        look.found = Found::kOurs;
    else
        look.found = Found::kChanged;
    return look;
}

class Restorer {
public:
    Restorer(std::string store, ResultsOutput* out) : m_store(std::move(store)), m_out(out) {}

    bool Line(LineKind kind, const std::string& path, const std::string& reason)
    {
        if (!m_out)
            return true;
        // Room for the line is reserved before adding it. False here or from Commit means the
        // output failed, and the caller stops.
        if (!m_out->Reserve(path.size() + reason.size() + 80))
            return false;
        m_out->AddLine(kind, path, {}, reason);
        return m_out->Commit();
    }
    // Puts original in place of what look saw at the edit's path.
    bool Restore(std::size_t index, const StoredEdit& edit, const std::string& original,
                 const Look& look, PlaylistUndo* result)
    {
        const std::size_t slash = edit.path.rfind('/');
        // The folder is the one of the old path; a path like "/a.m3u" has its slash at 0 and opens
        // "/".
        FdHandle dir(::open(slash == 0 ? "/" : edit.path.substr(0, slash).c_str(),
                            O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        std::string reason;
        // A playlist the job also renamed goes back to its old name with its old bytes.
        const std::string& at = WrittenPath(edit);
        if (!dir)
            reason = std::strerror(errno);
        else
            ReplaceFile(dir.get(), at.substr(slash + 1), original, look.now, &edit.mtime, &reason,
                        edit.newPath.empty() ? std::string() : edit.path.substr(slash + 1));
        // The store is marked only after a successful replace, and a failed mark still counts the
        // playlist as not restored.
        if (reason.empty())
            MarkRestored(m_store, index, &reason);
        if (!reason.empty()) {
            ++result->notRestored;
            return Line(LineKind::kPlaylistNotRestored, edit.path, reason);
        }
        ++result->restored;
        return Line(LineKind::kPlaylistRestored, edit.path, {});
    }

    std::string m_store;
    ResultsOutput* m_out;
};

// The first pass's Look is kept so that Restore, after the question, still checks the file against
// the state seen before the user was asked.
struct Changed {
    std::size_t index;
    Look look;
};

// Looks at one edit and gives it back when the job's bytes are still there; false when the
// output failed.
bool UndoEdit(Restorer& r, std::size_t i, const StoredEdit& edit, std::vector<Changed>* changed,
              PlaylistUndo* result)
{
    std::string original;
    std::string reason;
    if (!ReadOriginal(r.m_store, edit, &original, &reason)) {
        ++result->notRestored;
        return r.Line(LineKind::kPlaylistNotRestored, edit.path, reason);
    }
    Look look = LookAt(edit, original);
    switch (look.found) {
    case Found::kOurs: return r.Restore(i, edit, original, look, result);
    // Already back as it was: it is marked so that a second undo skips it, counted neither way and
    // given no line.
    case Found::kOriginal: MarkRestored(r.m_store, i, &reason); return true;
    case Found::kChanged: changed->push_back({i, std::move(look)}); return true;
    case Found::kGone:
        reason = edit.newPath.empty() ? "it is no longer there" : "'" + edit.newPath + "' is no longer there";
        break;
    case Found::kLink: reason = "it is not a file any more (a symbolic link or a folder)"; break;
    case Found::kUnreadable: reason = "it cannot be read: " + look.reason; break;
    }
    ++result->notRestored;
    return r.Line(LineKind::kPlaylistNotRestored, edit.path, reason);
}

} // namespace

PlaylistUndo RestorePlaylists(const std::string& journalPath, ResultsOutput* out,
                              const PlaylistsChangedQuestion& askChanged)
{
    PlaylistUndo result;
    const std::string store = journalPath + kPlaylistStoreSuffix;
    Restorer r(store, out);
    struct stat journal {};
    std::vector<StoredEdit> edits;
    std::string reason;
    if (::stat(journalPath.c_str(), &journal) != 0 ||
        !ReadOriginalStore(store, journal.st_uid, &edits, &reason)) {
        ++result.notRestored;
        result.outputFailed = !r.Line(LineKind::kPlaylistNotRestored, store, reason);
        return result;
    }
    std::vector<Changed> changed;
    // i-- > 0 visits size-1 down to 0, newest edit first, and nothing for an empty store. Edits
    // already marked restored are skipped.
    for (std::size_t i = edits.size(); i-- > 0;) {
        if (!edits[i].restored && !UndoEdit(r, i, edits[i], &changed, &result)) {
            result.outputFailed = true;
            return result;
        }
    }
    if (changed.empty())
        return result;
    std::vector<std::string> paths;
    for (const Changed& c : changed)
        paths.push_back(edits[c.index].path);
    // Without a question callback, the changed playlists are left as they are, each with a line.
    const bool giveBack = askChanged && askChanged(paths);
    for (const Changed& c : changed) {
        const StoredEdit& edit = edits[c.index];
        std::string original;
        bool ok = true;
        if (giveBack && ReadOriginal(store, edit, &original, &reason)) {
            ok = r.Restore(c.index, edit, original, c.look, &result);
        } else {
            ++result.notRestored;
            ok = r.Line(LineKind::kPlaylistNotRestored, edit.path,
                        "it was edited after the job, and you did not say to give it back");
        }
        if (!ok) {
            result.outputFailed = true;
            break;
        }
    }
    return result;
}

} // namespace pelrin
