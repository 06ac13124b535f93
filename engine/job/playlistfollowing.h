#pragma once

// What a job does for the playlists, cue sheets and files named like a track, around the walk:
// Scan before it (the playlists read once, the followers noted), Watch during it (each rename the
// walk makes is heard through the job's recorder, from any folder worker), Finish after it on the
// job's thread: the followers' new names worked out, then each playlist that names a renamed file
// stored with its bytes from before the job beside the journal and replaced with its new bytes,
// then the followers renamed (recorded in the journal as any rename, so that the undo takes them
// back). Nothing here runs while the folder workers rename, so no playlist is written by two
// threads. docs/playlists.md.

#include "engine/playlists/followers.h"
#include "engine/playlists/playlistindex.h"
#include "engine/playlists/playlistscan.h"
#include "engine/job/outcome.h"
#include "engine/journal/renamerecorder.h"
#include "engine/playlists/originalstore.h"
#include "engine/results/resultsoutput.h"
#include "platform/os/handles.h"

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace pelrin {

class ResultsOutput;

// The job's recorder as the walk sees it: every call goes on to the journal (none in a dry run),
// and a rename that was made is told to the playlists and the followers. The rename in flight is
// kept per thread (each folder worker renames one file at a time), so no lock is taken here.
class RenameWatch final : public RenameRecorder {
public:
    RenameWatch(RenameRecorder* journal, PlaylistIndex& index, Followers& followers)
        : m_journal(journal), m_index(index), m_followers(followers) {}

    bool Record(const std::string& oldPath, const std::string& newPath, dev_t device,
                ino_t inode) override;
    void Refused() override;
    void Renamed() override;
    std::uint64_t LastRecordPlace() const override;
    void RefusedAt(std::uint64_t place) override;
    std::string Error() const override;

private:
    RenameRecorder* m_journal;
    PlaylistIndex& m_index;
    Followers& m_followers;
};

class PlaylistFollowing {
public:
    // top: the job's top folder; folders: playlist folders outside it.
    PlaylistFollowing(const std::string& top, std::vector<std::string> folders);

    void Scan();
    // The recorder the walk is given, over journal (null in a dry run).
    RenameRecorder* Watch(RenameRecorder* journal);
    // After the walk. journalPath: the job's journal (empty in a dry run, which renames and writes
    // nothing but its lines). False when out could not be written.
    // listener (when given) hears each follower and each playlist as a row (the preview).
    bool Finish(RenameRecorder* journal, const std::string& journalPath, ResultsOutput* out,
                OutcomeListener* listener = nullptr);

    // Counts for the end of a job.
    int PlaylistsUpdated() const { return m_updated; }
    int Followed() const { return m_followed; }

private:
    struct Replacement;
    struct PlannedFollower {
        std::string folder;
        std::string name;
        std::string newName;
    };
    bool PlanFollowers(ResultsOutput* out, std::vector<PlannedFollower>* planned);
    bool RenameFollowers(const std::vector<PlannedFollower>& planned, RenameRecorder* journal,
                         ResultsOutput* out);
    bool RenameFollower(int dirfd, const PlannedFollower& follower, RenameRecorder* journal,
                        ResultsOutput* out);
    bool UpdatePlaylists(const std::string& journalPath, ResultsOutput* out);
    bool PrepareReplacement(std::size_t i, ResultsOutput* out, std::vector<Replacement>* ready);
    bool StoreAndReplace(const std::string& journalPath, std::vector<Replacement>& ready,
                         ResultsOutput* out);
    void WriteReplacement(Replacement& r, OriginalStoreWriter& store);
    bool Line(ResultsOutput* out, LineKind kind, std::string_view name, std::string_view newName,
              std::string_view reason);

    std::string m_top;
    std::vector<std::string> m_folders;
    PlaylistIndex m_index;
    Followers m_followers;
    std::vector<LeftPlaylist> m_left;
    std::unique_ptr<RenameWatch> m_watch;
    std::map<std::size_t, std::string> m_renameWith;   // playlist: its new name as a follower
    std::set<std::size_t> m_movedWithEdit;              // playlists updated and renamed at once
    bool m_dryRun = false;
    OutcomeListener* m_listener = nullptr;
    int m_updated = 0;
    int m_followed = 0;
};

} // namespace pelrin
