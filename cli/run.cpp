#include "cli/run.h"

#include "cli/output.h"
#include "cli/progress.h"
#include "cli/terminalquestion.h"
#include "engine/journal.h"
#include "engine/journalreader.h"
#include "engine/plan.h"
#include "engine/renamer.h"
#include "engine/resultsfile.h"
#include "engine/undo.h"
#include "settings/rulecode.h"
#include "tags/titletags.h"
#include "util/direntry.h"
#include "util/pathutil.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>

namespace pelrin::cli {

namespace {

void Complain(const std::string& text)
{
    std::fprintf(stderr, "pelrin-cli: %s\n", text.c_str());
}

// The job's top directory as the walk takes it and the journal records it, always absolute: "~"
// and "~/..." start at the home folder, another relative name is joined to the working directory
// (links are not resolved, so the lines show the names the user gave), trailing slashes removed;
// "/" becomes empty, which the walk takes for "/". False with a message when it is no directory.
bool TopDirectory(const std::string& given, std::string* top, std::string* error)
{
    std::string path = given;
    if (path == "~" || path.starts_with("~/")) {
        const std::string home = HomeDirectory();
        if (home.empty()) {
            *error = given + ": there is no home folder (HOME is not set and the user database "
                             "has none)";
            return false;
        }
        path = home + (home.back() == '/' ? "" : "/") + path.substr(path.size() > 1 ? 2 : 1);
    }
    if (path.front() != '/') {
        std::string cwd;
        std::string reason;
        if (!ReadWorkingDirectory(&cwd, &reason)) {
            *error = "the working directory cannot be read: " + reason;
            return false;
        }
        path = cwd + (cwd.back() == '/' ? "" : "/") + path;
    }
    StripR(path, '/');
    struct stat st {};
    if (::stat(path.empty() ? "/" : path.c_str(), &st) != 0) {
        *error = given + ": " + (errno == ENOENT ? "no such directory" : std::strerror(errno));
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        *error = given + ": not a directory";
        return false;
    }
    *top = std::move(path);
    return true;
}

// The results output of a job or an undo: standard output, and with --results also the file.
struct Outputs {
    StreamOutput standardOutput{STDOUT_FILENO};
    ResultsFile file;
    std::unique_ptr<TeeOutput> tee;
    ResultsOutput* out = &standardOutput;

    // Opens the file when one is given; false with a message when it can't be.
    bool Open(const std::string& path)
    {
        if (path.empty())
            return true;
        std::string reason;
        if (!file.CreateAt(path, &reason)) {
            if (file.InUse())
                Complain(path + " is in use by another job; nothing has been renamed");
            else
                Complain("the results file " + path + " cannot be created: " + reason +
                         "; nothing has been renamed");
            return false;
        }
        tee = std::make_unique<TeeOutput>(standardOutput, file);
        out = tee.get();
        return true;
    }

    // Hands everything over and closes the file; false with a message when a line was lost.
    bool Close()
    {
        bool ok = out->Flush();
        if (!ok)
            Complain("the results could not be written completely: " + out->Error());
        std::string reason;
        if (file.IsOpen() && !file.Close(&reason)) {
            if (ok)
                Complain("the results file " + file.Path() +
                         " could not be written completely: " + reason);
            ok = false;
        }
        return ok;
    }
};

// Opens the journal of a job on top that renames files: every rename is recorded in it before it
// is made, so the job can be taken back with --undo.
bool OpenJournal(JobJournal* journal, const std::string& top, std::string* reason)
{
    return journal->Create(JournalDirectory(), top.empty() ? "/" : top, reason);
}

bool Interactive()
{
    return ::isatty(STDIN_FILENO) && ::isatty(STDERR_FILENO);
}

} // namespace

int RunJob(const Options& options)
{
    std::array<bool, 4> typecode{};
    if (!options.types.empty()) {
        std::string error;
        if (!ParseTypes(options.types, &typecode, &error)) {
            Complain(error);
            return kCannotStart;
        }
    } else {
        typecode = SavedTypes();
    }
    std::string top;
    std::string error;
    if (!TopDirectory(options.dir, &top, &error)) {
        Complain(error);
        return kCannotStart;
    }

    // The journal is made and locked before the walk (the job counts as running from here on)
    // and before the results file is emptied, so that a journal that can't be made leaves the
    // last results as they were.
    JobJournal journal;
    if (!options.dryRun) {
        std::string reason;
        if (!OpenJournal(&journal, top, &reason)) {
            const std::string dir = JournalDirectory();
            Complain("the journal cannot be created" + (dir.empty() ? "" : " in " + dir) + ": " +
                     reason +
                     "; nothing has been renamed");
            return kCannotStart;
        }
    }

    // A closed pipe on standard output is a write error that stops the job, not a silent death.
    std::signal(SIGPIPE, SIG_IGN);
    Outputs outputs;
    if (!outputs.Open(options.results))
        return kCannotStart;

    const bool interactive = !options.dryRun && !options.skip && Interactive();
    Progress progress(STDERR_FILENO, !options.quiet && ::isatty(STDERR_FILENO));
    JobState state;
    state.TopDir = top;
    state.typecode = typecode;
    const std::array<bool, 2> rule = RuleFlagsFor(options);
    state.rule = {rule[kRuleSeparators], rule[kRuleKeepTitleNumbers]};
    state.fo = outputs.out;
    state.SBox = {progress.First(), progress.Second()};
    if (::isatty(STDOUT_FILENO))
        outputs.standardOutput.beforeWrite = [&progress] { progress.Break(); };

    TerminalQuestion terminal(STDIN_FILENO, STDERR_FILENO, &progress);
    SkipEveryQuestion skip;
    WouldAskQuestion wouldAsk;
    ConflictQuestion& question = interactive     ? static_cast<ConflictQuestion&>(terminal)
                                 : options.dryRun ? static_cast<ConflictQuestion&>(wouldAsk)
                                                  : skip;
    PlannedRenames plan;
    RenamerHooks hooks;
    hooks.titles = &TitleTags();
    if (options.dryRun)
        hooks.target = &plan;
    else
        hooks.recorder = &journal;

    Renamer renamer(state, question, hooks);
    renamer.ScanDirectoryTree(state.TopDir);
    state.fo = nullptr;
    progress.Break();

    bool written = outputs.Close();
    if (!options.dryRun) {
        std::string reason;
        if (!journal.Close(&reason)) {
            Complain("the journal " + journal.Path() + " could not be completed: " + reason);
            written = false;
        }
    }

    if (options.dryRun) {
        std::fprintf(stderr, "pelrin-cli: dry run: nothing was renamed; the job would ask %d %s\n",
                     renamer.Questions(), renamer.Questions() == 1 ? "question" : "questions");
    } else if (!interactive || terminal.ExitChosen()) {
        if (renamer.Skipped() > 0)
            std::fprintf(stderr, "pelrin-cli: %d %s skipped\n", renamer.Skipped(),
                         renamer.Skipped() == 1 ? "file was" : "files were");
    }
    if (renamer.Stopped()) {
        Complain("the job was stopped because its results or its journal cannot be written: " +
                 renamer.StopReason() + "; no further file was renamed; " +
                 std::to_string(state.nrenamed) +
                 (state.nrenamed == 1 ? " file was" : " files were") + " renamed before the stop");
        return kStopped;
    }
    if (!written && !options.dryRun)
        return kStopped;
    if (renamer.NotRenamed() > 0 || renamer.NotSearched() > 0)
        return kIncomplete;
    return kDone;
}

int RunUndo(const Options& options)
{
    Journal journal;
    if (options.dir.empty()) {
        if (!LastUndoableJournal(JournalDirectory(), &journal)) {
            Complain("there is no job to undo in " + JournalDirectory());
            return kCannotStart;
        }
        // The newest journal is not passed over when it can't be read.
        if (journal.state == JournalState::kUnreadable) {
            Complain("the last job cannot be undone: its journal cannot be read: " + journal.error);
            return kCannotStart;
        }
    } else {
        std::string reason;
        if (!ReadJournal(options.dir, &journal, &reason)) {
            Complain(reason);
            return kCannotStart;
        }
    }
    if (journal.state == JournalState::kRunning) {
        Complain("the job in " + journal.topDir +
                 " is still running; it can be undone when it has ended");
        return kCannotStart;
    }
    if (journal.state == JournalState::kUndone) {
        Complain(options.dir + ": this job has already been undone");
        return kCannotStart;
    }
    // Checked whole, and the job's folder found, before any output is made.
    JournalUndo undo;
    if (!undo.Prepare(journal.path)) {
        if (undo.Busy())
            Complain("the job in " + journal.topDir +
                     " is still running; it can be undone when it has ended");
        else
            Complain(undo.Refusal() + "; nothing has been renamed back, the job is still offered");
        return kCannotStart;
    }

    std::signal(SIGPIPE, SIG_IGN);
    Outputs outputs;
    if (!outputs.Open(options.results))
        return kCannotStart;
    Progress progress(STDERR_FILENO, !options.quiet && ::isatty(STDERR_FILENO));
    JobState state;
    state.SBox = {progress.First(), progress.Second()};
    const UndoResult result = undo.Run(outputs.out, state);
    progress.Break();
    if (outputs.file.IsOpen())
        ::fdatasync(outputs.file.Descriptor());
    const bool written = outputs.Close();
    if (!result.stopReason.empty()) {
        Complain("the undo was stopped because its results cannot be written: " +
                 result.stopReason);
        return kStopped;
    }
    if (!result.markError.empty())
        Complain("the journal " + journal.path + " could not be marked: " + result.markError +
                 "; --undo will offer this job again");
    std::fprintf(stderr, "pelrin-cli: %d %s the old name back\n", result.renamedBack,
                 result.renamedBack == 1 ? "file has" : "files have");
    if (result.partly && result.markError.empty())
        std::fprintf(stderr, "pelrin-cli: %d %s not renamed back; the job is partly undone and "
                             "is offered again for %s\n",
                     result.notRenamedBack, result.notRenamedBack == 1 ? "file was" : "files were",
                     result.notRenamedBack == 1 ? "it" : "them");
    if (!written)
        return kStopped;
    return result.notRenamedBack > 0 ? kIncomplete : kDone;
}

int ListJobs()
{
    for (const Journal& journal : ListJournals(JournalDirectory())) {
        if (journal.state == JournalState::kUnreadable) {
            std::printf("?\t?\t?\tunreadable: %s\n", journal.error.c_str());
            continue;
        }
        char when[64] = "";
        std::tm local{};
        if (::localtime_r(&journal.start.tv_sec, &local))
            std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", &local);
        std::printf("%s\t%s\t%zu %s\t%s\n", when, journal.topDir.c_str(), journal.records,
                    journal.records == 1 ? "rename" : "renames",
                    journal.state == JournalState::kOffered ? "not undone"
                                                            : JournalStateText(journal.state));
    }
    return std::fflush(stdout) == 0 ? kDone : kStopped;
}

} // namespace pelrin::cli
