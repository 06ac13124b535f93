#pragma once

// Reading the job journals: one journal checked and summed up, the list of a folder's journals,
// the newest one to take back, whether a job still holds its journal. The format, the checks and
// the states are in docs/journal.md; writing a journal is engine/journal.h, taking one back
// engine/undo.h.
//
// A journal is read in one pass from its start that holds one line at a time, so a journal of any
// length (or a file that is none) costs little memory; it is opened without following a link and
// without waiting, so a FIFO or a device named like a journal is refused, not waited for.

#include "platform/os/handles.h"

#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace pelrin {

// The journal names in dir (their last components), sorted: oldest first, since names begin with
// the start time.
std::vector<std::string> JournalNames(const std::string& dir);

enum class JournalState {
    kOffered,       // renames to take back, none taken back yet
    kPartlyUndone,  // an undo took back some; the others are still offered
    kUndone,        // every rename taken back (or never made)
    kRunning,       // the job (or an undo) still holds the journal
    kUnreadable,    // the file is not a journal this program trusts (Journal::error says why)
};

// "offered", "partly undone", "undone", "running", "unreadable".
const char* JournalStateText(JournalState state);

struct JournalEntry {
    std::string oldPath;
    std::string newPath;
    dev_t device = 0;
    ino_t inode = 0;
};

struct Journal {
    std::string path;                   // the journal file
    int version = 0;
    std::string topDir;
    bool hasTopId = false;              // version 2 records the top folder's identity
    dev_t topDevice = 0;
    ino_t topInode = 0;
    timespec start{};
    JournalState state = JournalState::kUnreadable;
    std::size_t records = 0;            // renames still to take back
    std::string error;                  // kUnreadable: why, naming the file and the line
};

// Reads and checks a journal (see docs/journal.md, "Checks"). False with *reason (which names the
// file, and the line where one is at fault) when it can't be read or is not trusted; the journal
// is then kUnreadable. A journal held by a running job is kRunning.
bool ReadJournal(const std::string& path, Journal* journal, std::string* reason);

// The renames a journal still has to take back, oldest first: for tests and tools (this holds
// them all; the undo itself reads the journal from its end).
bool ReadJournalEntries(const std::string& path, std::vector<JournalEntry>* entries,
                        std::string* reason);

// Every journal in dir, oldest first, those that can't be read included (kUnreadable).
std::vector<Journal> ListJournals(const std::string& dir);

// The newest journal of dir that is still to be undone: offered or partly undone, but also
// running or unreadable, which the caller must refuse and say so (a newest journal that can't be
// read is not passed over). Undone journals and those of ended jobs that renamed nothing are
// passed over. False when there is none.
bool LastUndoableJournal(const std::string& dir, Journal* journal);

// True while the job that writes the journal (or an undo of it) is still running: it holds a lock
// on it, and must not be undone under its feet.
bool JournalInUse(const std::string& path);

// For the undo: a journal opened, checked and summed up in one pass, kept open for the undo
// pass from the end and the marks appended after it.
struct JournalScan {
    Journal journal;
    FdHandle fd;                        // open for reading and writing, locked exclusively
    std::uint64_t contentEnd = 0;       // bytes of whole lines before padding, a cut record or an
                                        // unfinished mark
    std::uint64_t lines = 0;            // lines in those bytes
    std::vector<std::pair<std::uint64_t, std::time_t>> atTimes;  // (line, second) of `at` lines
    std::vector<std::uint64_t> kept;    // after a `partly` mark: the lines still to take back, sorted
};

// Opens path for the undo (exclusive lock, so no job and no second undo runs on it meanwhile) and
// checks it as ReadJournal does. False with *reason; *busy tells a journal held by another.
bool ScanJournalForUndo(const std::string& path, JournalScan* scan, std::string* reason,
                        bool* busy);

// Appends the marks of an undo to a scanned journal after cutting what follows its content:
// `undone TIME` when keep is empty, else one `keep LINE` per line still to take back and
// `partly TIME COUNT`. Then flushes the journal to the disk. False with *reason.
bool AppendUndoMarks(JournalScan* scan, const std::vector<std::uint64_t>& keep,
                     std::string* reason);

// Calls visit(entry, line, renameTime) for every rename of a scanned journal still to take back,
// newest first, reading the journal from its end in blocks. renameTime is the second of the
// record's rename as far as the journal tells (its `at` line; the start without one). Stops when
// visit returns false. False with *reason when the journal could not be read.
bool VisitRecordsNewestFirst(
    JournalScan& scan,
    const std::function<bool(const JournalEntry&, std::uint64_t line, std::time_t renameTime)>& visit,
    std::string* reason);

} // namespace pelrin
