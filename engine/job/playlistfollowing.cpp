#include "engine/job/playlistfollowing.h"

#include "engine/playlists/originalstore.h"
#include "engine/playlists/parallelflush.h"
#include "engine/playlists/playlistedit.h"
#include "engine/playlists/safereplace.h"
#include "engine/results/resultsoutput.h"
#include "platform/os/fileio.h"
#include "platform/os/handles.h"
#include "platform/os/renamenoreplace.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace pelrin {

// ---- RenameWatch ----

namespace {

// The rename a worker recorded last and has not yet made or been refused: each folder worker
// renames one file at a time, so one per thread. Its strings keep their room from file to file.
struct PendingRename {
    const RenameWatch* watch = nullptr;
    std::string oldPath;
    std::string newPath;
};
thread_local PendingRename t_pending;

} // namespace

bool RenameWatch::Record(const std::string& oldPath, const std::string& newPath, dev_t device,
                         ino_t inode)
{
    t_pending.watch = this;
    t_pending.oldPath.assign(oldPath);
    t_pending.newPath.assign(newPath);
    return !m_journal || m_journal->Record(oldPath, newPath, device, inode);
}

void RenameWatch::Refused()
{
    t_pending.watch = nullptr;
    if (m_journal)
        m_journal->Refused();
}

void RenameWatch::RefusedAt(std::uint64_t place)
{
    t_pending.watch = nullptr;
    if (m_journal)
        m_journal->RefusedAt(place);
}

void RenameWatch::Renamed()
{
    if (t_pending.watch == this) {
        m_index.Renamed(t_pending.oldPath, t_pending.newPath);
        m_followers.Renamed(t_pending.oldPath, t_pending.newPath);
    }
    t_pending.watch = nullptr;
    if (m_journal)
        m_journal->Renamed();
}

std::uint64_t RenameWatch::LastRecordPlace() const
{
    return m_journal ? m_journal->LastRecordPlace() : 0;
}

std::string RenameWatch::Error() const
{
    return m_journal ? m_journal->Error() : std::string();
}

// ---- PlaylistFollowing ----

namespace {

bool TopIgnoresCase(const std::string& top)
{
    FdHandle fd(::open(top.empty() ? "/" : top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return fd && FileSystemIgnoresCase(fd.get());
}

std::string Joined(const std::string& folder, std::string_view name)
{
    return (folder == "/" ? std::string() : folder) + "/" + std::string(name);
}

// The names in the folder open as dirfd that follow a track of stem, sorted.
std::vector<std::string> FollowerNames(int dirfd, const std::string& stem)
{
    std::vector<std::string> names;
    FdHandle copy(::dup(dirfd));
    DirHandle dir(copy ? ::fdopendir(copy.get()) : nullptr);
    if (!dir)
        return names;
    copy.release();   // the listing owns it now
    while (const dirent* entry = ::readdir(dir.get())) {
        if (entry->d_type != DT_DIR && StemOf(entry->d_name) == stem && IsFollowerName(entry->d_name))
            names.emplace_back(entry->d_name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// A line as the preview's row: the folder, the name, the new name and what happens.
void TellRow(OutcomeListener& listener, LineKind kind, std::string_view path,
             std::string_view newPath, std::string_view reason)
{
    const std::size_t slash = path.rfind('/');
    const std::string_view folder = slash == 0 ? std::string_view("/") : path.substr(0, slash);
    const std::string_view name = path.substr(slash + 1);
    const std::string_view newName = newPath.substr(newPath.rfind('/') + 1);
    switch (kind) {
    case LineKind::kFollowed:
        listener.Examined(folder, name, newName, Outcome::kFollows, {});
        return;
    case LineKind::kNotFollowed:
        listener.Examined(folder, name, newName, Outcome::kFollows, reason);
        return;
    case LineKind::kPlaylistUpdated: {
        const std::string text = std::string(reason) + (reason == "1" ? " entry follows" : " entries follow") +
                                 " the renames";
        listener.Examined(folder, name, name, Outcome::kPlaylist, text);
        return;
    }
    default:
        listener.Examined(folder, name, name, Outcome::kPlaylist, "not updated: " + std::string(reason));
        return;
    }
}

} // namespace

PlaylistFollowing::PlaylistFollowing(const std::string& top, std::vector<std::string> folders)
    : m_top(top.empty() ? "/" : top), m_folders(std::move(folders)),
      m_index(m_top, TopIgnoresCase(m_top))
{
}

void PlaylistFollowing::Scan()
{
    PlaylistScan scan(m_index, &m_followers, &m_left);
    scan.Walk(m_top, true);
    for (const std::string& folder : m_folders)
        scan.Walk(folder, false);
    m_index.Seal();
    m_followers.Seal();
}

RenameRecorder* PlaylistFollowing::Watch(RenameRecorder* journal)
{
    m_watch = std::make_unique<RenameWatch>(journal, m_index, m_followers);
    return m_watch.get();
}

bool PlaylistFollowing::Line(ResultsOutput* out, LineKind kind, std::string_view name,
                             std::string_view newName, std::string_view reason)
{
    if (m_listener)
        TellRow(*m_listener, kind, name, newName, reason);
    if (!out)
        return true;
    if (!out->Reserve(name.size() + newName.size() + reason.size() + 64))
        return false;
    out->AddLine(kind, name, newName, reason);
    return out->Commit();
}

bool PlaylistFollowing::Finish(RenameRecorder* journal, const std::string& journalPath,
                               ResultsOutput* out, OutcomeListener* listener)
{
    m_dryRun = journalPath.empty();
    m_listener = listener;
    std::vector<PlannedFollower> planned;
    if (!PlanFollowers(out, &planned))
        return false;
    for (const LeftPlaylist& left : m_left) {
        if (!Line(out, LineKind::kPlaylistNotUpdated, left.path, left.path, left.reason))
            return false;
    }
    return UpdatePlaylists(journalPath, out) && RenameFollowers(planned, journal, out);
}

// ---- Followers ----

// The followers of each renamed track, with the new names they are to take. A name that is taken
// gets its line here; the others are told to the playlists, which are updated before the
// followers are renamed (so that a cue sheet that follows its track is recorded in the journal as
// the file it is after its update, and the undo renames it back before giving its bytes back).
bool PlaylistFollowing::PlanFollowers(ResultsOutput* out, std::vector<PlannedFollower>* planned)
{
    for (const FollowedTrack& track : m_followers.Take()) {
        FdHandle fd(::open(track.folder.empty() ? "/" : track.folder.c_str(),
                           O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!fd)
            continue;
        for (const std::string& name : FollowerNames(fd.get(), track.oldStem)) {
            const std::string newName = track.newStem + name.substr(track.oldStem.size());
            const std::string oldPath = Joined(track.folder, name);
            const std::string newPath = Joined(track.folder, newName);
            // A dry run still lists a file the rule would rename itself: it follows nothing.
            if (m_followers.RenamedByTheRule(oldPath))
                continue;
            struct stat taken {};
            if (::fstatat(fd.get(), newName.c_str(), &taken, AT_SYMLINK_NOFOLLOW) == 0) {
                if (!Line(out, LineKind::kNotFollowed, oldPath, newPath, "the name is taken"))
                    return false;
                continue;
            }
            m_index.Renamed(oldPath, newPath);
            if (const std::ptrdiff_t playlist = m_index.Find(oldPath); playlist >= 0)
                m_renameWith[static_cast<std::size_t>(playlist)] = newName;
            planned->push_back({track.folder, name, newName});
        }
    }
    return true;
}

bool PlaylistFollowing::RenameFollowers(const std::vector<PlannedFollower>& planned,
                                        RenameRecorder* journal, ResultsOutput* out)
{
    for (const PlannedFollower& follower : planned) {
        FdHandle fd(::open(follower.folder.empty() ? "/" : follower.folder.c_str(),
                           O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!fd || !RenameFollower(fd.get(), follower, journal, out))
            return false;
    }
    return true;
}

bool PlaylistFollowing::RenameFollower(int dirfd, const PlannedFollower& follower,
                                       RenameRecorder* journal, ResultsOutput* out)
{
    const std::string oldPath = Joined(follower.folder, follower.name);
    const std::string newPath = Joined(follower.folder, follower.newName);
    // A cue sheet updated and renamed in one step: the store of originals holds its old name, as
    // the journal could not (its bytes, and so its inode, are new).
    if (const std::ptrdiff_t playlist = m_index.Find(oldPath);
        playlist >= 0 && m_movedWithEdit.contains(static_cast<std::size_t>(playlist))) {
        ++m_followed;
        return Line(out, LineKind::kFollowed, oldPath, newPath, {});
    }
    struct stat st {};
    if (::fstatat(dirfd, follower.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || S_ISDIR(st.st_mode))
        return true;
    int error = 0;
    if (!m_dryRun) {
        if (journal && !journal->Record(oldPath, newPath, st.st_dev, st.st_ino)) {
            // A rename can't be taken back without its record: the followers stop here.
            Line(out, LineKind::kNotFollowed, oldPath, newPath, journal->Error());
            return false;
        }
        error = RenameNoReplaceAt(dirfd, follower.name.c_str(), follower.newName.c_str());
        if (journal)
            error == 0 ? journal->Renamed() : journal->Refused();
    }
    if (error != 0)
        return Line(out, LineKind::kNotFollowed, oldPath, newPath,
                    error == EEXIST ? "the name is taken" : std::strerror(error));
    ++m_followed;
    return Line(out, LineKind::kFollowed, oldPath, newPath, {});
}

// ---- Playlists ----

struct PlaylistFollowing::Replacement {
    std::size_t playlist = 0;
    std::string content;
    int changed = 0;
    std::string newName;   // the playlist also follows its track: its new name
    std::string temp;      // the new file written beside it
    std::string why;       // why it is not updated; empty while nothing failed
};

bool PlaylistFollowing::UpdatePlaylists(const std::string& journalPath, ResultsOutput* out)
{
    std::vector<Replacement> ready;
    for (std::size_t i = 0; i < m_index.Size(); ++i) {
        if (!PrepareReplacement(i, out, &ready))
            return false;
    }
    if (ready.empty())
        return true;
    if (m_dryRun) {
        for (const Replacement& r : ready) {
            const std::string& path = m_index.At(r.playlist).path;
            ++m_updated;
            if (!Line(out, LineKind::kPlaylistUpdated, path, path, std::to_string(r.changed)))
                return false;
        }
        return true;
    }
    return StoreAndReplace(journalPath, ready, out);
}

// Works out playlist i's new bytes and checks that it may be replaced; a playlist that may not
// gets its line.
bool PlaylistFollowing::PrepareReplacement(std::size_t i, ResultsOutput* out,
                                           std::vector<Replacement>* ready)
{
    const Playlist& playlist = m_index.At(i);
    const std::vector<EntryEdit> edits = m_index.EditsOf(i);
    if (edits.empty())
        return true;
    RewrittenPlaylist rewritten = RewritePlaylist(playlist, m_index.ContextOf(playlist), edits);
    std::string reason;
    // A playlist read through a symbolic link is refused by the check below, which looks at the
    // link itself.
    if (!rewritten.unwritable.empty())
        reason = "it cannot hold the new name '" + rewritten.unwritable + "' in its encoding";
    if (reason.empty()) {
        FdHandle dir(::open(playlist.folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        const std::string name = playlist.path.substr(playlist.path.rfind('/') + 1);
        if (!dir)
            reason = std::string("it cannot be written: ") + std::strerror(errno);
        else
            MayReplaceFile(dir.get(), name, playlist.read, &reason);
    }
    if (!reason.empty())
        return Line(out, LineKind::kPlaylistNotUpdated, playlist.path, playlist.path, reason);
    const auto follows = m_renameWith.find(i);
    ready->push_back({i, std::move(rewritten.content), rewritten.changed,
                      follows == m_renameWith.end() ? std::string() : follows->second, {}, {}});
    return true;
}

// Writes each playlist's new bytes beside it and keeps its bytes from before the job beside the
// journal; then flushes them all (the new files at once, engine/playlists/parallelflush.h), and
// only then puts each new file in its playlist's place.
bool PlaylistFollowing::StoreAndReplace(const std::string& journalPath,
                                        std::vector<Replacement>& ready, ResultsOutput* out)
{
    OriginalStoreWriter store(journalPath + kPlaylistStoreSuffix);
    std::string reason;
    std::vector<std::string> written;
    for (Replacement& r : ready) {
        WriteReplacement(r, store);
        if (r.why.empty())
            written.push_back(Joined(m_index.At(r.playlist).folder, r.temp));
    }
    const bool flushed = store.Flush(&reason);
    std::vector<bool> notFlushed;
    FlushFilesInParallel(written, &notFlushed);
    std::size_t at = 0;
    for (Replacement& r : ready) {
        if (r.why.empty() && notFlushed[at++])
            r.why = "it cannot be written: its new bytes could not be flushed to the disk";
    }
    for (Replacement& r : ready) {
        const Playlist& playlist = m_index.At(r.playlist);
        const std::string name = playlist.path.substr(playlist.path.rfind('/') + 1);
        FdHandle dir(::open(playlist.folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (r.why.empty() && !flushed)
            r.why = "its content from before the job could not be kept: " + reason;
        if (r.why.empty() && !dir)
            r.why = std::string("it cannot be written: ") + std::strerror(errno);
        if (r.why.empty())
            PutNewFile(dir.get(), name, r.temp, playlist.read, &r.why, r.newName);
        else if (!r.temp.empty() && dir)
            ::unlinkat(dir.get(), r.temp.c_str(), 0);
        if (r.why.empty() && !r.newName.empty())
            m_movedWithEdit.insert(r.playlist);
        const bool ok = r.why.empty() ? (++m_updated, Line(out, LineKind::kPlaylistUpdated, playlist.path,
                                                         playlist.path, std::to_string(r.changed)))
                                      : Line(out, LineKind::kPlaylistNotUpdated, playlist.path,
                                             playlist.path, r.why);
        if (!ok)
            return false;
    }
    return true;
}

// Writes r's new file (not yet flushed) and stores the playlist's bytes from before the job;
// r.why says what failed. The new bytes are let go once written.
void PlaylistFollowing::WriteReplacement(Replacement& r, OriginalStoreWriter& store)
{
    const Playlist& playlist = m_index.At(r.playlist);
    FdHandle dir(::open(playlist.folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir) {
        r.why = std::string("it cannot be written: ") + std::strerror(errno);
        return;
    }
    const std::string name = playlist.path.substr(playlist.path.rfind('/') + 1);
    if (!WriteNewFile(dir.get(), name, r.content, playlist.read, nullptr, false, &r.temp, &r.why))
        return;
    const StoredEdit edit{.path = playlist.path,
                          .size = static_cast<std::uint64_t>(playlist.read.st_size),
                          .mtime = playlist.read.st_mtim,
                          .newSize = r.content.size(),
                          .newHash = ContentHash(r.content),
                          .length = playlist.content.size(),
                          .newPath = r.newName.empty() ? std::string() : Joined(playlist.folder, r.newName)};
    std::string reason;
    if (!store.Add(edit, playlist.content, &reason))
        r.why = "its content from before the job could not be kept: " + reason;
    std::string().swap(r.content);
}

} // namespace pelrin
