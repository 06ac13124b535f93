#pragma once

// Reading the job journals: one journal, the list of a folder's journals, the newest one to take
// back, whether a job still holds its journal, and marking a journal undone. The format is in
// docs/journal.md; writing a journal is engine/journal.h.

#include <sys/types.h>

#include <ctime>
#include <string>
#include <vector>

namespace pelrin {

// The journal names in dir (their last components), sorted: oldest first, since names begin with
// the start time.
std::vector<std::string> JournalNames(const std::string& dir);

struct JournalEntry {
    std::string oldPath;
    std::string newPath;
    dev_t device = 0;
    ino_t inode = 0;
};

struct Journal {
    std::string path;                   // the journal file
    std::string topDir;
    std::time_t start = 0;
    bool undone = false;
    std::vector<JournalEntry> entries;  // in the order the renames were recorded
};

// Reads a journal; an incomplete last record (a job killed while writing it) is left out.
// False with *reason when the file can't be read or is not a journal.
bool ReadJournal(const std::string& path, Journal* journal, std::string* reason);

// Every journal in dir, oldest first (entries filled in).
std::vector<Journal> ListJournals(const std::string& dir);

// The newest journal of dir not yet undone; false when there is none.
bool LastUndoableJournal(const std::string& dir, Journal* journal);

// True while the job that writes the journal is still running (it holds a lock on it): such a job
// must not be undone under its feet.
bool JournalInUse(const std::string& path);

// Marks the journal as undone, so that it is not offered again.
bool MarkUndone(const std::string& path, std::string* reason);

} // namespace pelrin
