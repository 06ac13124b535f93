#include "cli/run.h"

#include "cli/output.h"
#include "cli/progress.h"
#include "cli/quoting.h"
#include "cli/resultstarget.h"
#include "cli/terminalquestion.h"
#include "cli/undoquestion.h"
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
        *error = Shown(given) + ": " + (errno == ENOENT ? "no such directory" : std::strerror(errno));
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        *error = Shown(given) + ": not a directory";
        return false;
    }
    *top = std::move(path);
    return true;
}

// The results output of a job or an undo: standard output, and with --results also the file.
struct Outputs {
    explicit Outputs(const Options& options)
        : standardOutput(STDOUT_FILENO, options.null ? LineFormat::kNull : LineFormat::kText)
    {
    }

    StreamOutput standardOutput;
    ResultsFile file;
    std::unique_ptr<TeeOutput> tee;
    ResultsOutput* out = &standardOutput;

    // Opens the file when one is given; false with a message when it can't be. unfit says why
    // the file may not be used, when it may not.
    bool Open(const std::string& path, const std::string& unfit, const char* nothingDone)
    {
        if (path.empty())
            return true;
        std::string reason = unfit.empty() ? UnfitResultsFile(path) : unfit;
        if (!reason.empty()) {
            Complain(Shown(path) + " cannot take the results: " + reason + "; " + nothingDone);
            return false;
        }
        if (!file.CreateAt(path, &reason)) {
            if (file.InUse())
                Complain(Shown(path) + " is in use by another job; " + nothingDone);
            else
                Complain("the results file " + Shown(path) + " cannot be created: " + reason +
                         "; " + nothingDone);
            return false;
        }
        tee = std::make_unique<TeeOutput>(standardOutput, file);
        out = tee.get();
        return true;
    }

    // Hands everything over and closes the file; false with a message when a line of the file
    // was lost. Standard output that could not be written is said here and told by
    // StandardOutputFailed().
    bool Close()
    {
        bool ok = out->Flush();
        if (!ok)
            Complain("the results could not be written completely: " + out->Error());
        std::string reason;
        if (file.IsOpen() && !file.Close(&reason)) {
            if (ok)
                Complain("the results file " + Shown(file.Path()) +
                         " could not be written completely: " + reason);
            ok = false;
        }
        if (StandardOutputFailed())
            Complain("standard output could not be written: " + standardOutput.WriteError() +
                     "; the work went on to its end");
        return ok;
    }

    bool StandardOutputFailed() const { return !standardOutput.WriteError().empty(); }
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

namespace {

// The file types of the job: --types, or the saved selection. False with a message.
bool JobTypes(const Options& options, std::array<bool, 4>* typecode)
{
    if (options.types.empty()) {
        *typecode = SavedTypes();
        return true;
    }
    std::string error;
    if (!ParseTypes(options.types, typecode, &error)) {
        Complain(error);
        return false;
    }
    return true;
}

// The journal is made and locked before the walk (the job counts as running from here on) and
// before the results file is emptied, so that a journal that can't be made leaves the last
// results as they were. A dry run keeps none. False with a message.
bool StartJournal(const Options& options, const std::string& top, JobJournal* journal)
{
    if (options.dryRun)
        return true;
    std::string reason;
    if (OpenJournal(journal, top, &reason))
        return true;
    const std::string dir = JournalDirectory();
    Complain("the journal cannot be created" + (dir.empty() ? "" : " in " + Shown(dir)) + ": " +
             reason + "; nothing has been renamed");
    return false;
}

// Closes the results and the journal; false when anything could not be written completely.
bool FinishJob(const Options& options, Outputs* outputs, JobJournal* journal)
{
    bool written = outputs->Close();
    if (options.dryRun)
        return written;
    std::string reason;
    if (!journal->Close(&reason)) {
        Complain("the journal " + Shown(journal->Path()) + " could not be completed: " + reason);
        written = false;
    }
    return written;
}

// Says what the job asked or skipped and why it stopped, and gives its exit status.
int JobOutcome(const Options& options, const Renamer& renamer, const JobState& state,
               bool askedOnTerminal, bool written)
{
    if (options.dryRun) {
        std::fprintf(stderr, "pelrin-cli: dry run: nothing was renamed; the job would ask %d %s\n",
                     renamer.Questions(), renamer.Questions() == 1 ? "question" : "questions");
    } else if (!askedOnTerminal && renamer.Skipped() > 0) {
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

} // namespace

int RunJob(const Options& options)
{
    std::array<bool, 4> typecode{};
    if (!JobTypes(options, &typecode))
        return kCannotStart;
    std::string top;
    std::string error;
    if (!TopDirectory(options.dir, &top, &error)) {
        Complain(error);
        return kCannotStart;
    }
    JobJournal journal;
    if (!StartJournal(options, top, &journal))
        return kCannotStart;

    JobState state;
    state.TopDir = top;
    state.typecode = typecode;
    SkipEveryQuestion skip;
    const Renamer selection(state, skip);
    const std::string inTree =
        options.results.empty()
            ? std::string()
            : ResultsFileInTree(options.results, top,
                                [&](std::string_view name) { return selection.CheckMatch(name); });
    Outputs outputs(options);
    if (!outputs.Open(options.results, inTree, "nothing has been renamed"))
        return kCannotStart;

    const bool interactive = !options.dryRun && !options.skip && Interactive();
    Progress progress(STDERR_FILENO, !options.quiet && ::isatty(STDERR_FILENO), state,
                      options.dryRun ? "would rename" : "renamed");
    const std::array<bool, 2> rule = RuleFlagsFor(options);
    state.rule = {rule[kRuleSeparators], rule[kRuleKeepTitleNumbers]};
    state.fo = outputs.out;
    state.SBox = {progress.First(), progress.Second()};
    if (::isatty(STDOUT_FILENO))
        outputs.standardOutput.beforeWrite = [&progress] { progress.Clear(); };
    if (options.dryRun)
        outputs.standardOutput.skippedWord = nullptr;

    TerminalQuestion terminal(STDIN_FILENO, STDERR_FILENO, &progress);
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
    // The results file is never examined, whatever name or link leads to it.
    hooks.passOver = IdentityOf(outputs.file.Descriptor());

    Renamer renamer(state, question, hooks);
    renamer.ScanDirectoryTree(state.TopDir);
    state.fo = nullptr;
    progress.Break();

    const bool written = FinishJob(options, &outputs, &journal);
    const int status = JobOutcome(options, renamer, state, interactive && !terminal.ExitChosen(),
                                  written);
    return status == kDone && outputs.StandardOutputFailed() ? kIncomplete : status;
}

namespace {

// The journal that --undo JOURNAL names: a file listed by --jobs (a name without '/' found in the
// journal folder), or a path.
std::string JournalNamed(const std::string& given)
{
    if (given.find('/') == std::string::npos) {
        const std::string listed = JournalDirectory() + "/" + given;
        struct stat st {};
        if (::stat(listed.c_str(), &st) == 0)
            return listed;
    }
    return given;
}

} // namespace

int RunUndo(const Options& options)
{
    Journal journal;
    if (options.dir.empty()) {
        if (!LastUndoableJournal(JournalDirectory(), &journal)) {
            Complain("there is no job to undo in " + Shown(JournalDirectory()));
            return kCannotStart;
        }
        // The newest journal is not passed over when it can't be read.
        if (journal.state == JournalState::kUnreadable) {
            Complain("the last job cannot be undone: its journal cannot be read: " + Printable(journal.error));
            return kCannotStart;
        }
    } else {
        std::string reason;
        if (!ReadJournal(JournalNamed(options.dir), &journal, &reason)) {
            Complain(Printable(reason));
            return kCannotStart;
        }
    }
    if (journal.state == JournalState::kRunning) {
        Complain("the job in " + Shown(journal.topDir) +
                 " is still running; it can be undone when it has ended");
        return kCannotStart;
    }
    if (journal.state == JournalState::kUndone) {
        Complain(Shown(options.dir) + ": this job has already been undone");
        return kCannotStart;
    }
    // Checked whole, and the job's folder found, before any output is made.
    JournalUndo undo;
    if (!undo.Prepare(journal.path)) {
        if (undo.Busy())
            Complain("the job in " + Shown(journal.topDir) +
                     " is still running; it can be undone when it has ended");
        else
            Complain(Printable(undo.Refusal()) + "; nothing has been renamed back, the job is still offered");
        return kCannotStart;
    }

    // A person confirms on a terminal; a script says so with --yes, so that it never undoes a job
    // by accident.
    const std::string job = JobDescription(journal);
    if (!options.yes) {
        if (!Interactive()) {
            Complain("this would undo " + job +
                     "; without a terminal to ask on, --undo needs -y (--yes)");
            return kCannotStart;
        }
        if (!AskYesNo(STDIN_FILENO, STDERR_FILENO,
                      "pelrin-cli: this undoes " + job + ".\nUndo? [y/N] ")) {
            Complain("nothing has been renamed back");
            return kCannotStart;
        }
    } else if (!options.quiet && ::isatty(STDERR_FILENO)) {
        Complain("undoing " + job);
    }

    Outputs outputs(options);
    if (!outputs.Open(options.results, ResultsFileInJournal(options.results, journal),
                      "nothing has been renamed back"))
        return kCannotStart;
    JobState state;
    Progress progress(STDERR_FILENO, !options.quiet && ::isatty(STDERR_FILENO), state,
                      "renamed back");
    state.SBox = {progress.First(), progress.Second()};
    if (::isatty(STDOUT_FILENO))
        outputs.standardOutput.beforeWrite = [&progress] { progress.Clear(); };
    const UndoResult result = undo.Run(outputs.out, state);
    progress.Break();
    const bool written = outputs.Close();
    if (!result.stopReason.empty()) {
        Complain("the undo was stopped because its results cannot be written: " +
                 result.stopReason);
        return kStopped;
    }
    if (!result.markError.empty())
        Complain("the journal " + Shown(journal.path) + " could not be marked: " +
                 result.markError + "; --undo will offer this job again");
    std::fprintf(stderr, "pelrin-cli: %d %s the old name back\n", result.renamedBack,
                 result.renamedBack == 1 ? "file has" : "files have");
    if (result.partly && result.markError.empty())
        std::fprintf(stderr, "pelrin-cli: %d %s not renamed back; the job is partly undone and "
                             "is offered again for %s\n",
                     result.notRenamedBack, result.notRenamedBack == 1 ? "file was" : "files were",
                     result.notRenamedBack == 1 ? "it" : "them");
    if (!written)
        return kStopped;
    return result.notRenamedBack > 0 || outputs.StandardOutputFailed() ? kIncomplete : kDone;
}

int ListJobs()
{
    // The journal's file name first: --undo takes it as it is.
    std::string lines;
    for (const Journal& journal : ListJournals(JournalDirectory())) {
        const std::size_t slash = journal.path.rfind('/');
        lines.append(Shown(journal.path.substr(slash == std::string::npos ? 0 : slash + 1)));
        if (journal.state == JournalState::kUnreadable) {
            lines.append("\t?\t?\t?\tunreadable: ").append(Printable(journal.error)).append("\n");
            continue;
        }
        const std::size_t count = journal.records;
        lines.append("\t").append(LocalTime(journal.start.tv_sec))
            .append("\t").append(Shown(journal.topDir))
            .append("\t").append(std::to_string(count)).append(count == 1 ? " rename" : " renames")
            .append("\t")
            .append(journal.state == JournalState::kOffered ? "not undone"
                                                             : JournalStateText(journal.state))
            .append("\n");
    }
    if (const int error = WriteAll(STDOUT_FILENO, lines.data(), lines.size()); error != 0) {
        Complain(std::string("standard output could not be written: ") + std::strerror(error));
        return kIncomplete;
    }
    return kDone;
}

} // namespace pelrin::cli
