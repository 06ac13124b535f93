#pragma once

// The playlists a job edited, kept with their bytes from before the job beside the job's journal
// (JOURNAL.playlists in the jobs folder), so that the undo gives each back byte for byte. Each
// edit is stored, and the store flushed to the disk, before the playlist is replaced. Text lines
// with the journal's escaping of names, each original's bytes after its line:
//   pelrin-playlists 1
//   edit PATH SIZE MTIME NEWSIZE NEWHASH LENGTH NEWPATH   then LENGTH bytes and '\n'
//   restored INDEX                                    (the undo gave edit INDEX back, from 0)
// The store is read as journals are: from the trusted jobs folder, not through a link, owned by
// the journal's owner and written by nobody else, each original at most kMaxPlaylistSize.

#include "engine/journal/journalformat.h"
#include "platform/os/handles.h"

#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

namespace pelrin {

// A hash of a playlist's bytes (FNV-1a, 64 bits): what the undo compares with to tell the
// playlist the job wrote from one edited since.
std::uint64_t ContentHash(std::string_view bytes);

struct StoredEdit {
    std::string path;          // the playlist's whole path
    std::uint64_t size = 0;    // its size and modification time before the job
    timespec mtime{};
    std::uint64_t newSize = 0; // the bytes the job wrote
    std::uint64_t newHash = 0;
    std::uint64_t length = 0;  // of the original bytes
    std::string newPath;       // where the job put the new bytes when it also renamed the playlist
                               // (named like a renamed track); empty: at path
    off_t offset = 0;          // where they stand in the store
    bool restored = false;
};

// Writes a job's store. Nothing is made until the first Add. A failure is kept: every later Add
// fails with it, so that no edit is stored after one that may be cut short.
class OriginalStoreWriter {
public:
    explicit OriginalStoreWriter(std::string path) : m_path(std::move(path)) {}
    bool Add(const StoredEdit& edit, std::string_view original, std::string* reason);
    // Flushes what was added to the disk; true when nothing was.
    bool Flush(std::string* reason);

private:
    std::string m_path;
    FdHandle m_fd;
    std::string m_error;
};

// Reads the store at path. False with *reason when it is not trusted or damaged; no store at all
// gives true and no edit.
bool ReadOriginalStore(const std::string& path, uid_t owner, std::vector<StoredEdit>* edits,
                       std::string* reason);
// The original bytes of edit.
bool ReadOriginal(const std::string& path, const StoredEdit& edit, std::string* bytes,
                  std::string* reason);
// Appends "restored INDEX" and flushes it.
bool MarkRestored(const std::string& path, std::size_t index, std::string* reason);

} // namespace pelrin
