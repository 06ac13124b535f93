#pragma once

// Reading the job journals: one journal checked and summed up, the list of a folder's journals,
// the newest one to take back, whether a job still holds its journal. The format, the checks and
// the states are in docs/journal.md; writing a journal is engine/journal/journal.h, taking one back
// engine/undo/undo.h.
//
// A journal is read in one pass from its start that holds one line at a time, so a journal of any
// length (or a file that is none) costs little memory; it is opened without following a link and
// without waiting, so a FIFO or a device named like a journal is refused, not waited for.

#include "engine/journal/journalformat.h"
#include "engine/journal/lineset.h"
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

// Why a journal in dir would not be trusted for the folder's sake ("DIR is not trusted: its
// folder may be written by others, so ..."); empty when it would. A job checks this before it
// starts, so that it never writes a journal its own undo refuses.
std::string JournalFolderDistrust(const std::string& dir);

// The state of a journal, as ClassifyJournal decides it from what reading it found. The table in
// docs/journal.md ("States") lists the same rows in the same order.
enum class JournalState {
    kRunning,       // a job or an undo holds the journal's lock (Journal::undoRunning tells which)
    kDamaged,       // the checks refuse it, or a part of it can't be read (Journal::error says why)
    kUndone,        // every rename taken back (or never made)
    kPartlyUndone,  // an undo took back some; the others are still offered
    kEndedEmpty,    // the job ended with nothing to take back (every rename refused, or none)
    kNotClosed,     // no record, and its job did not close it (killed before its first rename,
                    // or its records lost in a power cut): named, never passed over silently
    kOffered,       // renames to take back, none taken back yet
};

// The last closed undo mark of a journal.
enum class JournalMark { kNone, kPartly, kUndone };

// What reading a journal found, from which its state follows.
struct JournalFacts {
    bool held = false;           // another process holds its lock exclusively
    bool refused = false;        // the checks refused it, or a part of it can't be read
    JournalMark mark = JournalMark::kNone;
    std::size_t toTakeBack = 0;  // renames still to take back
    std::uint64_t lost = 0;      // renames whose records were cut from the journal, or are
                                 // missing at its end
    bool unclosed = false;       // the writer's room of NUL bytes follows: its job did not close it
};

JournalState ClassifyJournal(const JournalFacts& facts);

// "running", "damaged", "undone", "partly undone", "ended with nothing to take back", "not closed
// by its job, no record", "offered": the names both faces show.
const char* JournalStateText(JournalState state);

struct JournalEntry {
    std::string oldPath;
    std::string newPath;
    dev_t device = 0;
    ino_t inode = 0;
    bool hasStamp = false;              // version 3: the file's size and time, checked in place
    FileStamp stamp;                    // of the device and inode
};

struct Journal {
    std::string path;                   // the journal file
    int version = 0;
    std::string topDir;
    bool hasTopId = false;              // version 2 records the top folder's identity
    dev_t topDevice = 0;
    ino_t topInode = 0;
    // Version 3: the top folder's volume, found again wherever it is mounted now.
    bool hasVolume = false;
    std::string volume;
    std::string underVolume;
    timespec start{};
    JournalMark mark = JournalMark::kNone;
    JournalState state = JournalState::kDamaged;
    bool undoRunning = false;           // kRunning: the lock is an undo's, not a job's
    std::size_t records = 0;            // renames still to take back (before the damage)
    // Renames of the job whose records another program cut from the journal while the job ran
    // (its `lost` line): they can't be taken back, and the undo says so.
    std::uint64_t lost = 0;
    // Renames whose records are missing at the journal's end, found by reading it: its last
    // record cut short where its rename may have been made (docs/journal.md, "A record cut short").
    std::uint64_t missing = 0;
    // The writer's room of NUL bytes follows the content: its job did not close the journal.
    bool unclosed = false;
    std::string error;                  // kDamaged: why, naming the file and the line or byte
    // A journal whose checked part ends in damage: NUL bytes followed by more of it, or a part
    // that can't be read. It is kDamaged; its records before damagedAt can still be taken back
    // when the user names the journal.
    bool damaged = false;
    std::uint64_t damagedAt = 0;
    std::string damage;                 // what the damage is
};

// Reads and checks a journal (see docs/journal.md, "Checks") and classifies it. False with
// *reason (which names the file, and the line or byte where one is at fault) when it is damaged;
// true for every other state, kRunning included.
bool ReadJournal(const std::string& path, Journal* journal, std::string* reason);

// Whose journals (and journal folders) are trusted: the effective user's, unless owner names
// another. Lets a test that runs as any user see a journal as another user's would be seen;
// TrustJournalsOfTheUser() goes back to the effective user.
void TrustJournalsOf(uid_t owner);
void TrustJournalsOfTheUser();

// Calls visit for every rename a journal still has to take back, newest first, holding one at a
// time; stops when visit returns false. False with *reason when the journal can't be read.
bool VisitJournalEntries(const std::string& path,
                         const std::function<bool(const JournalEntry&)>& visit, std::string* reason);

// The renames a journal still has to take back, oldest first: for tests and tools (this holds
// them all; the undo itself reads the journal from its end).
bool ReadJournalEntries(const std::string& path, std::vector<JournalEntry>* entries,
                        std::string* reason);

// Every journal in dir, oldest first, the damaged ones included.
std::vector<Journal> ListJournals(const std::string& dir);

// The newest journal of dir that is still to be undone: offered or partly undone, but also
// running, damaged or not closed by its job, which the caller must refuse or ask about (a newest
// journal that can't be read, or whose records may have been lost, is not passed over). Undone
// journals and those of jobs that ended with nothing to take back are passed over. With before,
// only journals older than that one are looked at. False when there is none.
bool LastUndoableJournal(const std::string& dir, Journal* journal, const std::string& before = {});

// For the undo: a journal opened, checked and summed up in one pass, kept open for the undo
// pass from the end and the marks appended after it.
struct JournalScan {
    Journal journal;
    FdHandle fd;                        // open for reading and writing, locked exclusively
    std::uint64_t contentEnd = 0;       // bytes of whole lines before padding, a cut record or an
                                        // unfinished mark
    std::uint64_t lines = 0;            // lines in those bytes
    std::uint64_t markStart = 0;        // where the marks of a new undo go: after the content,
                                        // in place of the last `partly` mark
    std::vector<std::pair<std::uint64_t, std::time_t>> atTimes;  // (line, second) of `at` lines
    LineSet kept;                       // after a `partly` mark: the lines still to take back
};

// Who holds a journal that an undo wants.
enum class JournalHolder {
    kNone,
    kJob,       // a job is still writing it
    kUndo,      // another undo is taking it back
    kReaders,   // others read it for longer than an undo waits
};

// Opens path for the undo (exclusive lock, so no job and no second undo runs on it meanwhile) and
// checks it as ReadJournal does. False with *reason, and *holder when another holds it. A journal
// damaged after whole records is scanned up to the damage, with *reason saying so and true.
bool ScanJournalForUndo(const std::string& path, JournalScan* scan, std::string* reason,
                        JournalHolder* holder);

// Calls visit(entry, line, renameTime) for every rename of a scanned journal still to take back,
// newest first, reading the journal from its end in blocks. renameTime is the second of the
// record's rename as far as the journal tells (its `at` line; the start without one). Stops when
// visit returns false. False with *reason when the journal could not be read.
bool VisitRecordsNewestFirst(
    JournalScan& scan,
    const std::function<bool(const JournalEntry&, std::uint64_t line, std::time_t renameTime)>& visit,
    std::string* reason);

} // namespace pelrin
