#pragma once

// The job journal: one file per renaming job in $XDG_STATE_HOME/pelrin/jobs/ (default
// ~/.local/state/pelrin/jobs/), holding the top directory and its identity, the start time and,
// for every rename, the old and new full names and the file's device and inode. Each record is
// stored into a shared mapping of the file before its rename, so a job killed at any moment can
// still be taken back, and no record costs a system call of its own. The format is in
// docs/journal.md.

#include "engine/journal/journalformat.h"
#include "engine/journal/lineset.h"
#include "engine/journal/renamerecorder.h"
#include "platform/os/handles.h"
#include "platform/os/mappedappend.h"

#include <sys/stat.h>
#include <sys/types.h>

#include <array>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

namespace pelrin {

// The folder of the journals ($XDG_STATE_HOME/pelrin/jobs, default ~/.local/state/pelrin/jobs, the
// home folder taken from the user database when HOME is not set); empty when there is no home
// folder, which JobJournal::Create refuses with a message.
std::string JournalDirectory();

struct JournalScan;

// Appends the marks of an undo to a scanned journal after cutting what follows its content:
// `undone TIME` when keep is empty and offered is false, else one `keep LINE` per line still to
// take back and `partly TIME COUNT` (so a job whose renames were not all recorded stays offered
// with none to take back). A journal whose last record is missing (JournalScan::journal.missing)
// gets `lost COUNT` before them. Then flushes the journal to the disk. False with *reason.
// The keep lines are written highest line first, in blocks, so that their number costs no
// memory of its own.
bool AppendUndoMarks(JournalScan* scan, const LineSet& keep, bool offered, std::string* reason);

// Copies a damaged journal whole to PATH.damaged (a name no reader lists; PATH.damaged.N when
// taken) before the undo's marks cut what follows its readable part, so that nothing of it is
// lost. False with *reason.
bool SaveDamagedJournal(const JournalScan& scan, std::string* reason);

// Why a job stops when another program cut or shrank its journal while it ran.
inline constexpr char kJournalCutText[] =
    "the journal was changed by another program (cut or shrunk while the job ran)";

// How many journals are kept; older ones are removed when a new job starts.
inline constexpr int kJournalsKept = 50;

// The journal a job writes. Record is called before each rename.
class JobJournal final : public RenameRecorder {
public:
    JobJournal() = default;
    ~JobJournal() override;
    JobJournal(const JobJournal&) = delete;
    JobJournal& operator=(const JobJournal&) = delete;

    // Creates a new journal in dir (made if missing) for a job on topDir (recorded as given, with
    // the identity stat gives it) that starts at start, named so that journals sort by start
    // time; writes its header and locks it, so that it is there and counts as a running job
    // before the walk starts. The folder is synced once, so that the journal's name survives a
    // power cut.
    bool Create(const std::string& dir, const std::string& topDir, const timespec& start,
                std::string* reason);
    // The same, starting now or at a whole second.
    bool Create(const std::string& dir, const std::string& topDir, std::string* reason);
    bool Create(const std::string& dir, const std::string& topDir, std::time_t start,
                std::string* reason);

    bool Record(const std::string& oldPath, const std::string& newPath, dev_t device,
                ino_t inode) override;
    std::string Error() const override { return m_error; }
    // Writes a "refused" record, so that the rename recorded last is not counted or taken back.
    // A failure here is not fatal: the undo tells by inode that the rename never happened.
    void Refused() override;
    // The offset of the `move` line written last.
    std::uint64_t LastRecordPlace() const override { return m_lastRecord; }
    // Writes "refused PLACE", for a rename whose record other records followed.
    void RefusedAt(std::uint64_t place) override;

    // Closes the journal. A journal without a record (the job renamed nothing) is removed;
    // otherwise it is cut to its content and flushed to the disk (fdatasync), and all but the
    // newest kJournalsKept journals of its folder are removed. A journal that another program
    // cut meanwhile gets the count of the renames whose records went with the cut part
    // (engine/journal/journalcut.h), and Close fails with kJournalCutText.
    bool Close(std::string* reason);

    const std::string& Path() const { return m_path; }
    int Records() const { return m_records; }

private:
    // Locks the new journal fd and stores its header; 0 or the errno value.
    int WriteHeader(int fd, const std::string& topDir, const struct stat& top, const timespec& start,
                    const JournalVolume* volume);
    // Gives up a journal being made: unmapped and removed. Returns false with *reason.
    bool Abandon(int error, std::string* reason);
    // Notes that the rename of the record at place was refused.
    void NoteRefusal(std::uint64_t place);
    // The renames made (not refused) among the records written from number first on.
    std::uint64_t RenamesMadeFrom(std::uint64_t first) const;

    FdHandle m_fd;
    MappedAppend m_area;
    std::string m_path;
    std::string m_dir;
    std::string m_error;
    std::string m_header;          // the lines the journal began with, written again after a cut
    std::time_t m_lastAt = -1;     // the second of the last "at" line
    bool m_stamps = false;         // each record holds the file's size and time
    int m_records = 0;
    std::uint64_t m_lastRecord = 0;   // where the `move` line written last begins
    RecentFolderLines m_folders;   // the folder lines a record may name instead of its folder
    std::string m_scratch;         // where a record is made before it is stored
    std::uint64_t m_written = 0;   // move records written, refused ones included
    // The places of the last records written, by their number (modulo the size).
    std::array<std::uint64_t, kRecentFolderLines> m_recent{};
    // By record number, whether its rename was refused: one bit per record, up to the last one
    // refused (nothing in a job without refusals).
    std::vector<bool> m_refusedRecords;
};

} // namespace pelrin
