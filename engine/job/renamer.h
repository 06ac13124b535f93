#pragma once

// The renaming core: the extension filter, the renaming rule for one file and the walk over a
// directory tree. It works on a job state record and puts name conflicts to a ConflictQuestion;
// the main window, the command line and the benchmark hand their jobs over to it.
//
// Every system call is made relative to the directory being listed, so a tree of any depth and
// path length is walked; full paths are built only for what the user sees. A rename is tried
// first and the new name looked at only when the rename is refused. What a rename does to the tree
// is a RenameTarget: the system's renames, or a plan that renames nothing (the dry run).

#include "engine/job/jobstate.h"
#include "engine/journal/renamerecorder.h"
#include "engine/stop/jobstop.h"
#include "engine/job/statuscounts.h"
#include "engine/rule/titles.h"

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pelrin {

class DirectoryListing;
struct ListedEntry;
class DirectorySource;
struct WalkProgress;

// What holds a name in a directory.
enum class NameHolder { kNothing, kDirectory, kOther };

// Carries out the renames of a job.
class RenameTarget {
public:
    virtual ~RenameTarget() = default;
    // The walk enters (and later leaves) the directory open as dirfd, on the file system device
    // (0 when unknown); levels nest.
    virtual void EnterDirectory(int dirfd, dev_t device)
    {
        (void)dirfd;
        (void)device;
    }
    virtual void LeaveDirectory() {}
    // Renames from to to inside dirfd without ever replacing anything: 0, or the errno value of
    // the failure (EEXIST when something holds to).
    virtual int Rename(int dirfd, const char* from, const char* to) = 0;
    // What holds name inside dirfd now.
    virtual NameHolder WhatHolds(int dirfd, const char* name) = 0;
    // A target of the same kind for one more folder worker of the job, sharing what must be
    // shared; null when this target can serve one walker only.
    virtual std::unique_ptr<RenameTarget> ForWorker() { return nullptr; }
    // True when the renames are the file system's own work, which a second processor shares on a
    // local disk; false for a plan, whose work on a local disk is the listing alone.
    virtual bool RenamesOnDisk() const { return true; }
};

// The system's renames (RenameNoReplaceAt). Each target learns, per file system, which way of
// renaming without replacing the file system refuses, and tries it no more; its workers share
// what it learned.
std::unique_ptr<RenameTarget> NewSystemRenames();

// What happened to one examined file.
enum class Outcome {
    kKept,          // its name does not begin with a digit, or (with a reason) a tag keeps it
    kRenamed,       // renamed to newName
    kAskedNoName,   // nothing was left of its name: the user was asked
    kAskedTaken,    // newName was taken by a file: the user was asked
    kNotRenamed,    // the rename was refused or the new name would hide it; reason says why
};

// Hears every examined file (the preview's rows) and every directory that could not be searched.
class OutcomeListener {
public:
    virtual ~OutcomeListener() = default;
    // dir is the file's directory as shown (no final '/', except for "/" itself).
    virtual void Examined(std::string_view dir, std::string_view name, std::string_view newName,
                          Outcome outcome, std::string_view reason) = 0;
    virtual void NotSearched(std::string_view dir, std::string_view reason)
    {
        (void)dir;
        (void)reason;
    }
    // Called on the job's thread before each entry of a walk without folder workers, and at
    // least every 50 ms while folder workers run: a window handles its waiting events here. A
    // listener that wants the walk to end sets the job's stop; this call never ends it by itself.
    virtual void Heartbeat() {}
    // While folder workers run and hand nothing over, the job's thread waits here for up to
    // `most`: a window handles its events meanwhile, at once as they come, so that a click on
    // Exit or Stop is heard while the workers rename. False when the listener has no events to
    // wait for; the job's thread then waits on its own.
    virtual bool AwaitEvents(std::chrono::milliseconds most)
    {
        (void)most;
        return false;
    }
    // Ends an AwaitEvents now or, made before it, the next one. Called from any thread.
    virtual void Wake() {}
    // False when Examined and NotSearched do nothing: a folder worker then keeps no rows for it.
    virtual bool WantsRows() const { return true; }
    // True when a walk on one worker is to run on a thread of its own all the same, so that the
    // job's thread only makes the calls handed over and waits in AwaitEvents between them: a
    // window, which then answers every event as it comes.
    virtual bool WalksOffThisThread() const { return false; }
};

// A file known by its device and inode, whatever its name.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    bool known = false;
};

// The identity of the file open as fd; unknown when fd is not open or can't be looked at.
FileIdentity IdentityOf(int fd);

// Optional parts of a job; null members take the system's own.
struct RenamerHooks {
    DirectorySource* directories = nullptr;
    RenameTarget* target = nullptr;
    RenameRecorder* recorder = nullptr;
    OutcomeListener* listener = nullptr;
    // A file the walk passes over as if it were not there: the job's own results file, which
    // may lie inside the tree and be of a selected type.
    FileIdentity passOver = {};
    // The title tags, read when the job's rule keeps numbers that begin a title; without a source
    // that option does nothing.
    TitleSource* titles = nullptr;
    // The job's stop, read before each entry: once set, the walk ends after the file in hand.
    // The walk sets it too, when its results or its journal can't be written. Without one the
    // job has a stop of its own.
    JobStop* stop = nullptr;
    // How many folders are worked on at once: 0 lets the job decide by the top folder's file
    // system (several on a network or FUSE drive, where each call waits for a round trip; one
    // elsewhere); 1 or more sets the number. See docs/engine.md.
    int workers = 0;
    // With workers 0: on a local disk that renames in two folders at once, also a worker per
    // processor (the jobs of the window, pelrin-cli and pelrin-bench; PELRIN_FOLDER_WORKERS sets
    // their number).
    bool workerPerProcessor = false;
    // Where the walk counts the folders it meets and walks and the files it examines, for a bar;
    // null: not counted.
    WalkProgress* progress = nullptr;
};

class FaceCalls;
class FolderQueue;
class FolderWitness;
struct FolderWorker;
struct WorkerCounts;

class Renamer {
public:
    Renamer(JobState& state, ConflictQuestion& question, RenamerHooks hooks = {});

    // True when found (a full path, or a bare name) is of a type selected in typecode.
    bool CheckMatch(std::string_view found) const;

    // Applies the renaming rule to the file at dir (a full path): counts it, strips the leading
    // digits (with the rule's options, a separator after them, or nothing when the title tag
    // begins with the number) and the spaces around the rest, never gives a name that begins with
    // '.', renames without ever replacing anything, asks when no
    // name is left or the new name is taken by a file, and writes the outcome to fo. Returns false
    // only when the job must stop (the results file or the journal can't be written).
    bool HaveFile(const std::string& dir);

    // Walks szPath and every directory below it, handing each file to the rule and showing the
    // counts: depth first with one worker, several folders at once with folder workers. An empty
    // szPath walks "/". Returns false when the walk was stopped (Stopped()).
    bool ScanDirectoryTree(const std::string& szPath);

    // Whether the job stopped before its end, and why.
    bool Stopped() const { return m_stop.Requested(); }
    StopCause Why() const { return m_stop.Cause(); }
    bool StoppedByUser() const { return m_stop.ByPerson(); }
    // The failure that stopped the job (a results file or journal that can't be written, no memory
    // for a level's list); empty when it was not stopped by a failure.
    const std::string& Failure() const { return m_failure; }

    // Files whose rename was refused, directories that could not be searched, questions asked and
    // questions that ended without a new name, in this job.
    int NotRenamed() const { return m_notRenamed; }
    int NotSearched() const { return m_notSearched; }
    int Questions() const { return m_questions; }
    int Skipped() const { return m_skipped; }
    // Files examined that keep their names (no number, or kept by a tag or their folder).
    int Kept() const { return m_kept; }
    // Files of the selected types that a stopped walk had listed and never examined: the rest of
    // the listings in hand, as far as the file system had delivered them. Nothing more is listed
    // after a stop, so that it ends at once on any drive; RestNotCounted() then says that folders
    // or entries were left that were never listed.
    int NotExamined() const { return m_notExamined; }
    bool RestNotCounted() const { return m_restNotCounted; }

    // The music files of types the job does not rename that the walk met, by type ("m4a", "flac")
    // in the order first met, with their numbers.
    const std::vector<std::pair<std::string, int>>& OtherTypesFound() const { return m_otherTypes; }

    // New names given in this job that begin with '-' (most commands read such a name as an
    // option), the first of them, and the name the rule with separators would have given it
    // instead (empty when that name too would begin with '-' or be empty).
    int DashNames() const { return m_dashNames; }
    const std::string& FirstDashName() const { return m_firstDashName; }
    const std::string& FirstDashNameWithSeparators() const { return m_firstDashWithSeparators; }

    // Shows the counts on the status lines now (the end of a walk does it by itself).
    void ShowCountsNow() { ShowCounts(true); }

private:
    friend class FolderWorkers;

    int WorkersFor(const std::string& top) const;
    bool ScanInWorkers(const std::string& top, int workers);
    // alone: the only worker, which renames through the job's own target and walks each
    // subfolder as it meets it, as the job's thread would.
    std::unique_ptr<FolderWorker> NewFolderWorker(FaceCalls& calls, FolderQueue& queue,
                                                  RenameRecorder* recorder,
                                                  std::function<void()> showNow, bool alone);
    bool WalkLevel(int parentFd, const char* name, bool top);
    std::shared_ptr<DirectoryListing> OpenLevel(int parentFd, const char* name, bool top);
    bool WalkSubfolder(const std::shared_ptr<DirectoryListing>& listing, const char* name,
                       char** enteredHead, char** enteredTail);
    bool ListingGivesIdentity(int dirfd, dev_t device);
    // What a rename attempt leaves to do: stop the job, nothing more, or ask the user.
    enum class Attempt { kStop, kDone, kAsk };

    bool HaveFileAt(int dirfd, const char* name, ino_t inode);
    void BeginFile(std::string_view name);
    bool ApplyRule(std::string_view name);
    bool ReadsFolders() const;
    bool GivenByThisJob(std::string_view name) const;
    FolderWitness* EnterFolder(int dirfd, FolderWitness* witness);
    bool HaveTags(int dirfd, const char* entryName);
    bool DecideNewName(int dirfd, const char* entryName);
    bool SetNewName(std::string_view newName);
    bool CutBeforeTitle(int dirfd, const char* entryName, std::string_view nameOnly);
    bool CutAfterArtist(std::string_view nameOnly);
    bool KeptByTags(std::string_view name, std::string_view nameOnly);
    bool KeptByFolder(std::string_view name, std::string_view nameOnly);
    void NoteOtherType(std::string_view name);
    void NoteDashName(std::string_view oldName, const std::string& newName);
    void AddNotes(const Renamer& worker);
    void WriteKept(std::string_view name);
    void WriteKeptByTag(std::string_view name, std::string_view why, std::string_view tag);
    void WriteHidden(std::string_view name, std::string_view newName);
    Attempt RenameOrFindHolder(int dirfd, const char* entryName, ino_t inode);
    bool AskAndRename(int dirfd, const char* entryName, ino_t inode, int errorkey);
    bool RenameToProvided(int dirfd, const char* entryName, ino_t inode);
    bool TryRename(int dirfd, const char* from, const std::string& to, ino_t inode, int* error);
    void Ask(int dirfd, int errorkey);
    void WriteNotRenamed(std::string_view name, std::string_view newName, std::string_view reason);
    void WriteNotSearched(std::string_view reason);
    void FileDirPath(std::string* out) const;
    void ShowCounts(bool force);
    void Fail(const std::string& reason);
    bool StopRequested() const { return m_stop.Requested(); }
    void CountLeftOver(DirectoryListing& listing, const ListedEntry* current);
    // Hands the files examined since the last time to the progress counts: every kExaminedBatch
    // files, and whatever is left when force is set (a folder's end).
    void NoteExamined(bool force);

    JobState& m_state;
    ConflictQuestion& m_question;
    DirectorySource& m_directories;
    std::unique_ptr<RenameTarget> m_ownTarget;   // the system's, when the hooks give none
    RenameTarget& m_target;
    RenameRecorder* m_recorder;
    OutcomeListener* m_listener;
    FileIdentity m_passOver;
    TitleSource* m_titles;
    JobStop m_ownStop;   // the job's stop when the hooks give none
    JobStop& m_stop;
    int m_workers;
    bool m_workerPerProcessor;
    WalkProgress* m_progress;
    int m_examinedNoted = 0;   // m_state.nexamined when last handed to m_progress

    // Set in a folder worker: where it hands the subfolders it meets, and where it publishes its
    // counts.
    FolderQueue* m_queue = nullptr;
    WorkerCounts* m_published = nullptr;

    // The directory being listed as shown to the user, and its device for the journal.
    std::string m_dirPath;
    dev_t m_device = 0;
    // Whether the listing's inode numbers are the files' own (lstat's) in this directory; where
    // they are not (FUSE, exFAT, overlay), the journal takes each file's identity from fstatat.
    bool m_listingIdentity = true;
    dev_t m_checkedDevice = 0;     // the file system last asked about
    bool m_checkedTrusted = true;  // its answer

    // Working storage of the rule, kept across files so that its capacity is reused.
    std::string m_nme;
    std::string m_ext;
    std::string m_newFinal;
    std::string m_lineName;
    SongTags m_tags;
    enum class TagsRead { kNotYet, kNone, kRead };
    TagsRead m_tagsRead = TagsRead::kNotYet;
    std::string m_reason;
    // What the folder being walked says about its numbers (with either rule option on); it lives
    // in the walk's frame of that folder.
    FolderWitness* m_folder = nullptr;

    std::string m_failure;
    int m_notRenamed = 0;
    int m_notSearched = 0;
    int m_questions = 0;
    int m_skipped = 0;
    int m_kept = 0;
    std::vector<std::pair<std::string, int>> m_otherTypes;
    int m_dashNames = 0;
    std::string m_firstDashName;
    std::string m_firstDashWithSeparators;
    int m_notExamined = 0;
    bool m_restNotCounted = false;

    StatusCounts m_counts{m_state};
    bool m_fileSeen = false;
};

} // namespace pelrin
