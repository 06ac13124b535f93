#include "engine/job/jobflow.h"

#include "engine/journal/journal.h"
#include "engine/journal/journallines.h"
#include "engine/job/playlistfollowing.h"
#include "engine/results/resultsoutput.h"
#include "util/direntry.h"
#include "util/pathutil.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <optional>

namespace pelrin {

bool TidyTopFolder(const std::string& given, std::string* top, JobRefusal* refusal,
                   std::string* reason)
{
    const bool atHome = given == "~" || given.starts_with("~/");
    const std::string home = atHome ? HomeDirectory() : std::string();
    if (atHome && home.empty()) {
        *refusal = JobRefusal::kNoHome;
        *reason = "there is no home folder (HOME is not set and the user database has none)";
        return false;
    }
    std::string cwd;
    if (!atHome && !given.starts_with('/') && !ReadWorkingDirectory(&cwd, reason)) {
        *refusal = JobRefusal::kWorkingDirectory;
        return false;
    }
    // A normal path, as the journal records it: no doubled slash, no "." and no "..".
    std::string path = NormalTopDirectory(AbsoluteEntry(given, cwd, home));
    struct stat st {};
    if (::stat(path.empty() ? "/" : path.c_str(), &st) != 0) {
        *refusal = JobRefusal::kTopFolder;
        *reason = errno == ENOENT ? "no such directory" : std::strerror(errno);
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        *refusal = JobRefusal::kTopFolder;
        *reason = "not a directory";
        return false;
    }
    *top = std::move(path);
    return true;
}

std::string StoppedLineText(int notExamined, bool restNotCounted)
{
    std::string text = "The job was stopped by the user: " + std::to_string(notExamined) +
                       (notExamined == 1 ? " file" : " files") + " of the selected types " +
                       (notExamined == 1 ? "was" : "were") + " not examined";
    if (restNotCounted)
        text += ", and the folders not yet listed were not counted";
    return text + ".";
}

namespace {

// The steps between a started journal and the end: the results, the walk, the stopped line.
JobOutcome WalkAndFinish(const JobRequest& request, const std::vector<std::string>& folders,
                         JobFace& face, JobState& state, JobJournal* journal)
{
    FileIdentity passOver;
    ResultsOutput* out = face.OpenResults(state, &passOver);
    if (!out)
        return JobOutcome::kNoResults;
    state.fo = out;
    // Playlists and files named like a track are read before the walk and hear every rename.
    std::optional<PlaylistFollowing> following;
    RenameRecorder* recorder = journal;
    if (request.rule.playlists) {
        following.emplace(state.TopDir, folders);
        following->Scan();
        recorder = following->Watch(journal);
    }
    Renamer renamer(state, face.Question(),
                    RenamerHooks{.target = request.target,
                                 .recorder = recorder,
                                 .listener = face.Listener(),
                                 .passOver = passOver,
                                 .titles = request.titles,
                                 .stop = request.stop,
                                 .workerPerProcessor = true,
                                 .progress = request.progress});
    face.Walk(renamer, state.TopDir);
    // After the walk, on this thread: the renames made so far are real, so the playlists follow
    // them even after a stop, but not when the results or the journal can't be written.
    if (following && (!renamer.Stopped() || renamer.StoppedByUser()))
        following->Finish(journal, journal ? journal->Path() : std::string(), out, face.Listener());
    if (renamer.StoppedByUser()) {
        out->AddLine(LineKind::kStopped, {}, {},
                     StoppedLineText(renamer.NotExamined(), renamer.RestNotCounted()));
        out->Flush();
    }
    state.fo = nullptr;
    JobEnd end{.renamer = renamer, .state = state, .journal = journal, .resultsClosed = true, .journalNotClosed = {}};
    end.resultsClosed = face.CloseResults();
    std::string reason;
    if (journal && !journal->Close(&reason))
        end.journalNotClosed = reason.empty() ? std::string("unknown error") : reason;
    face.Finish(end);
    return JobOutcome::kRan;
}

} // namespace

JobOutcome RunJob(const JobRequest& request, JobFace& face, JobState& state)
{
    std::string top;
    JobRefusal refusal = JobRefusal::kTopFolder;
    std::string reason;
    if (!TidyTopFolder(request.topDir, &top, &refusal, &reason)) {
        face.Refuse(refusal, request.topDir, reason);
        return JobOutcome::kRefused;
    }
    std::vector<std::string> folders;
    for (const std::string& given : request.playlistFolders) {
        std::string folder;
        if (request.rule.playlists && !TidyTopFolder(given, &folder, &refusal, &reason)) {
            face.Refuse(refusal, given, reason);
            return JobOutcome::kRefused;
        }
        folders.push_back(std::move(folder));
    }
    state.TopDir = top;
    state.typecode = request.typecode;
    state.rule = request.rule;
    state.nexamined = 0;
    state.nrenamed = 0;

    // Every rename is recorded before it is made, so that the job can be taken back; the journal
    // is made and locked (the job counts as running from here on) before the results are emptied.
    std::optional<JobJournal> journal;
    if (!request.dryRun) {
        journal.emplace();
        const std::string dir = JournalDirectory();
        if (!journal->Create(dir, top.empty() ? "/" : top, &reason)) {
            face.Refuse(JobRefusal::kJournal, dir, reason);
            return JobOutcome::kRefused;
        }
    }
    return WalkAndFinish(request, folders, face, state, journal ? &*journal : nullptr);
}

} // namespace pelrin
