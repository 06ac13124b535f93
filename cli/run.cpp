#include "cli/run.h"

#include "cli/output.h"
#include "cli/progress.h"
#include "cli/quoting.h"
#include "cli/resultstarget.h"
#include "cli/terminalquestion.h"
#include "cli/undoquestion.h"
#include "cli/stopsignals.h"
#include "engine/job/jobflow.h"
#include "engine/journal/journal.h"
#include "engine/journal/journallines.h"
#include "engine/journal/journalreader.h"
#include "engine/rule/filename.h"
#include "engine/rule/musictypes.h"
#include "engine/job/plan.h"
#include "engine/job/renamer.h"
#include "engine/results/resultsfile.h"
#include "engine/undo/undo.h"
#include "engine/undo/undoflow.h"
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

bool Interactive()
{
    return ::isatty(STDIN_FILENO) && ::isatty(STDERR_FILENO);
}

// The notes at the end of a job that point at a choice the user may want to make differently:
// music of types not chosen when none of the chosen ones was found, new names that begin with '-'.
void SayWhatToNotice(const JobState& state, const Renamer& renamer, bool dryRun)
{
    const std::string unchosen = UnchosenMusicNote(state.nexamined, state.typecode, state.rule.otherMusic,
                                                   renamer.OtherTypesFound(),
                                                   "choose them with -t or in the dialog");
    if (!unchosen.empty())
        Complain(unchosen);
    if (renamer.DashNames() == 0)
        return;
    const std::string& better = renamer.FirstDashNameWithSeparators();
    Complain(DashNamesNote(renamer.DashNames(), dryRun, Quoted(renamer.FirstDashName()),
                           better.empty() ? std::string() : Quoted(better), "--separators"));
}

} // namespace

namespace {

// The file types of the job: --types, or the saved selection (with every other music type when
// the saved rule says so). False with a message.
bool JobTypes(const Options& options, const RuleFlags& rule, TypeChoice* types)
{
    if (options.types.empty()) {
        types->typecode = SavedTypes();
        if (rule[kRuleOtherMusic])
            types->others.set();
        return true;
    }
    std::string error;
    if (!ParseTypes(options.types, types, &error)) {
        Complain(error);
        return false;
    }
    return true;
}

// The exit status of a job a person stopped: 128 plus the signal's number (130 for Ctrl+C, 143
// for SIGTERM, 129 for SIGHUP), and 130 for "exit" in the terminal question, as for Ctrl+C.
int StoppedStatus()
{
    const int status = StopSignals::ExitStatus();
    return status != 0 ? status : kStoppedByUser;
}

// pelrin-cli's face of the job: messages on standard error, the question on a terminal, the lines
// on standard output and in the file of --results, the counts on standard error while it runs.
class CliJobFace final : public JobFace {
public:
    CliJobFace(const Options& options, JobState& state, JobStop& stop, int wakeFd)
        : m_options(options),
          m_outputs(options),
          m_progress(STDERR_FILENO, !options.quiet && ::isatty(STDERR_FILENO), state,
                     options.dryRun ? "would rename" : "renamed"),
          m_interactive(!options.dryRun && !options.skip && Interactive()),
          m_terminal(STDIN_FILENO, STDERR_FILENO, &m_progress, stop, wakeFd)
    {
        state.SBox = {m_progress.First(), m_progress.Second()};
    }

    void Refuse(JobRefusal kind, const std::string& what, const std::string& reason) override;
    ResultsOutput* OpenResults(const JobState& state, FileIdentity* passOver) override;
    ConflictQuestion& Question() override
    {
        if (m_interactive)
            return m_terminal;
        if (m_options.dryRun)
            return m_wouldAsk;
        return m_skip;
    }
    bool CloseResults() override
    {
        m_progress.Break();
        return m_outputs.Close();
    }
    void Finish(const JobEnd& end) override;

    int Status() const { return m_status; }

private:
    // Says what the job asked or skipped and its total, and gives the exit status.
    int Outcome(const JobEnd& end) const;
    int StatusOf(const JobEnd& end) const;

    const Options& m_options;
    Outputs m_outputs;
    Progress m_progress;
    const bool m_interactive;
    TerminalQuestion m_terminal;
    WouldAskQuestion m_wouldAsk;
    SkipEveryQuestion m_skip;
    int m_status = kCannotStart;
};

void CliJobFace::Refuse(JobRefusal kind, const std::string& what, const std::string& reason)
{
    switch (kind) {
    case JobRefusal::kNoHome:
        Complain(Shown(what) + ": " + reason);
        return;
    case JobRefusal::kWorkingDirectory:
        Complain("the working directory cannot be read: " + reason);
        return;
    case JobRefusal::kTopFolder:
        Complain(Shown(what) + ": " + reason);
        return;
    case JobRefusal::kJournal:
        Complain("the journal cannot be created" + (what.empty() ? "" : " in " + Shown(what)) +
                 ": " + reason + "; nothing has been renamed");
        return;
    }
}

ResultsOutput* CliJobFace::OpenResults(const JobState& state, FileIdentity* passOver)
{
    JobState chosen;
    chosen.typecode = state.typecode;
    chosen.rule = state.rule;
    const Renamer selection(chosen, m_skip);
    const std::string inTree =
        m_options.results.empty()
            ? std::string()
            : ResultsFileInTree(m_options.results, state.TopDir,
                                [&](std::string_view name) { return selection.CheckMatch(name); });
    if (!m_outputs.Open(m_options.results, inTree, "nothing has been renamed"))
        return nullptr;
    if (::isatty(STDOUT_FILENO))
        m_outputs.standardOutput.beforeWrite = [this] { m_progress.Clear(); };
    if (m_options.dryRun)
        m_outputs.standardOutput.skippedWord = nullptr;
    // The results file is never examined, whatever name or link leads to it.
    *passOver = IdentityOf(m_outputs.file.Descriptor());
    return m_outputs.out;
}

void CliJobFace::Finish(const JobEnd& end)
{
    if (!end.journalNotClosed.empty() && end.journal)
        Complain("the journal " + Shown(end.journal->Path()) + " could not be completed: " +
                 end.journalNotClosed);
    m_status = Outcome(end);
    if (m_status == kDone && m_outputs.StandardOutputFailed())
        m_status = kIncomplete;
}

// The job's total on one line, the last the job writes to standard error, terminal or not:
// "12 renamed, 3 kept, 2 skipped, 0 not renamed" ("12 would be renamed, 3 kept, 2 would ask, 0
// would not be renamed" in a dry run).
void SayTotal(const Renamer& renamer, const JobState& state, bool dryRun)
{
    std::string total = std::to_string(state.nrenamed) + (dryRun ? " would be renamed, " : " renamed, ") +
                        std::to_string(renamer.Kept()) + " kept, " +
                        (dryRun ? std::to_string(renamer.Questions()) + " would ask, "
                                : std::to_string(renamer.Skipped()) + " skipped, ") +
                        std::to_string(renamer.NotRenamed()) + (dryRun ? " would not be renamed" : " not renamed");
    if (renamer.NotSearched() > 0)
        total += ", " + std::to_string(renamer.NotSearched()) + (renamer.NotSearched() == 1 ? " folder" : " folders") +
                 " not searched";
    std::fprintf(stderr, "pelrin-cli: %s%s\n", dryRun ? "dry run: " : "", total.c_str());
}

int CliJobFace::Outcome(const JobEnd& end) const
{
    const int status = StatusOf(end);
    SayTotal(end.renamer, end.state, m_options.dryRun);
    return status;
}

int CliJobFace::StatusOf(const JobEnd& end) const
{
    const Renamer& renamer = end.renamer;
    const int renamed = end.state.nrenamed;
    const bool askedOnTerminal = m_interactive && !m_terminal.SkipAllChosen();
    if (m_options.dryRun) {
        std::fprintf(stderr, "pelrin-cli: dry run: nothing was renamed; the job would ask %d %s\n",
                     renamer.Questions(), renamer.Questions() == 1 ? "question" : "questions");
    } else if (!askedOnTerminal && renamer.Skipped() > 0) {
        std::fprintf(stderr, "pelrin-cli: %d %s skipped\n", renamer.Skipped(),
                     renamer.Skipped() == 1 ? "file was" : "files were");
    }
    SayWhatToNotice(end.state, renamer, m_options.dryRun);
    const std::string before = std::to_string(renamed) +
                               (renamed == 1 ? " file was" : " files were") +
                               (m_options.dryRun ? " planned" : " renamed") + " before the stop";
    if (!renamer.Failure().empty()) {
        Complain("the job was stopped because its results or its journal cannot be written: " +
                 renamer.Failure() + "; no further file was renamed; " + before);
        return kStopped;
    }
    if (renamer.StoppedByUser()) {
        Complain("the job was stopped; " + before +
                 (m_options.dryRun || renamed == 0 ? "" : "; --undo takes them back"));
        return StoppedStatus();
    }
    if ((!end.resultsClosed || !end.journalNotClosed.empty()) && !m_options.dryRun)
        return kStopped;
    if (renamer.NotRenamed() > 0 || renamer.NotSearched() > 0)
        return kIncomplete;
    return kDone;
}

} // namespace

int RunJob(const Options& options)
{
    const RuleFlags rule = RuleFlagsFor(options);
    TypeChoice types;
    if (!JobTypes(options, rule, &types))
        return kCannotStart;
    JobStop stop;
    const StopSignals signals(stop);
    JobState state;
    CliJobFace face(options, state, stop, signals.WakeFd());
    PlannedRenames plan;
    JobRequest request;
    request.topDir = options.dir;
    request.typecode = types.typecode;
    request.rule = {rule[kRuleSeparators], rule[kRuleKeepTitleNumbers], types.others,
                    rule[kRulePlaylists]};
    request.playlistFolders = options.playlistFolders;
    request.dryRun = options.dryRun;
    request.target = options.dryRun ? &plan : nullptr;
    request.titles = &TitleTags();
    request.stop = &stop;
    if (RunJob(request, face, state) != JobOutcome::kRan)
        return kCannotStart;
    return face.Status();
}

namespace {

// The journal that --undo JOURNAL names: a file listed by --jobs (a name without '/' found in the
// journal folder), or a path. Empty when neither exists.
std::string JournalNamed(const std::string& given)
{
    struct stat st {};
    if (given.find('/') == std::string::npos) {
        const std::string listed = JournalDirectory() + "/" + given;
        if (::lstat(listed.c_str(), &st) == 0)
            return listed;
    }
    return ::lstat(given.c_str(), &st) == 0 ? given : std::string();
}

} // namespace

namespace {

// A text of the undo's on one line: its sentences joined by a space, every name printable.
std::string OneLine(std::string text)
{
    for (char& c : text) {
        if (c == '\n')
            c = ' ';
    }
    return Printable(text);
}

// pelrin-cli's face of the undo: messages on standard error, the question on a terminal (a
// script says yes with --yes), the lines on standard output and in the file of --results.
class CliUndoFace final : public UndoFace {
public:
    CliUndoFace(const Options& options, int wakeFd)
        : m_options(options), m_outputs(options), m_wakeFd(wakeFd)
    {
    }

    void Refuse(UndoRefusal kind, const std::string& text) override
    {
        if (kind == UndoRefusal::kNotClosed && !Interactive())
            Complain(OneLine(text) + " Without a terminal to ask on, the job before it is not undone: "
                     "--undo FILE takes it (--jobs lists the journals)");
        else
            Complain(OneLine(text));
    }
    void Warn(const std::string& text) override { Complain(OneLine(text)); }

    bool ConfirmMarkUndone(const Journal&, const std::string& question) override
    {
        // Without a terminal the job stays offered; --undo JOURNAL reaches the jobs before it.
        return Interactive() && AskYesNo(STDIN_FILENO, STDERR_FILENO,
                                         "pelrin-cli: " + OneLine(question) + " [y/N] ", m_wakeFd);
    }
    bool ConfirmSameDrive(const Journal& journal, const std::string& question) override
    {
        if (!Interactive()) {
            Complain("the drive of " + Printable(journal.topDir) +
                     " cannot be told from another with the same folders; without a terminal to "
                     "ask on, --undo needs --same-drive to take it for the drive of the job (-y "
                     "does not); nothing has been renamed back");
            return false;
        }
        if (AskYesNo(STDIN_FILENO, STDERR_FILENO, "pelrin-cli: " + OneLine(question) + " [y/N] ",
                     m_wakeFd))
            return true;
        Complain("nothing has been renamed back");
        return false;
    }

    bool Confirm(const Journal& journal, const std::string&) override
    {
        const std::string job = Printable(UndoJobText(journal));
        if (!Interactive()) {
            Complain("this would undo " + job +
                     "; without a terminal to ask on, --undo needs -y (--yes)");
            return false;
        }
        if (AskYesNo(STDIN_FILENO, STDERR_FILENO, "pelrin-cli: this undoes " + job + ".\nUndo? [y/N] ",
                     m_wakeFd))
            return true;
        Complain("nothing has been renamed back");
        return false;
    }

    // Asked on a terminal only; -y does not answer it: a script names the older job instead.
    bool ConfirmPassingOver(const Journal&, const std::string& question) override
    {
        if (!Interactive())
            return false;
        return AskYesNo(STDIN_FILENO, STDERR_FILENO, "pelrin-cli: " + OneLine(question) + " [y/N] ",
                        m_wakeFd);
    }

    ResultsOutput* OpenResults(const Journal& journal) override
    {
        if (m_options.yes && !m_options.quiet && ::isatty(STDERR_FILENO))
            Complain("undoing " + Printable(UndoJobText(journal)));
        // Only a file given is looked for among the journal's files (a pass over all records).
        const std::string unfit = m_options.results.empty()
                                      ? std::string()
                                      : ResultsFileInJournal(m_options.results, journal);
        if (!m_outputs.Open(m_options.results, unfit, "nothing has been renamed back"))
            return nullptr;
        if (::isatty(STDOUT_FILENO))
            m_outputs.standardOutput.beforeWrite = [this] {
                if (m_progress)
                    m_progress->Clear();
            };
        return m_outputs.out;
    }

    bool ConfirmChanged(const std::vector<std::string>& names, const std::string& question) override
    {
        if (!Interactive()) {
            Complain(OneLine(question) + " Not without a terminal to ask on; --changed says yes");
            return false;
        }
        if (m_progress)
            m_progress->Clear();
        std::string list;
        for (const std::string& name : names)
            list.append("  ").append(Quoted(name)).append("\n");
        WriteAll(STDERR_FILENO, list.data(), list.size());
        return AskYesNo(STDIN_FILENO, STDERR_FILENO, "pelrin-cli: " + OneLine(question) + " [y/N] ",
                        m_wakeFd);
    }

    void Finish(const Journal& journal, const UndoResult& result) override;

    // Shows the counts on standard error while the undo runs.
    void ShowProgress(JobState& state)
    {
        m_progress = std::make_unique<Progress>(
            STDERR_FILENO, !m_options.quiet && ::isatty(STDERR_FILENO), state, "renamed back");
        state.SBox = {m_progress->First(), m_progress->Second()};
    }

    int Status() const { return m_status; }

private:
    const Options& m_options;
    Outputs m_outputs;
    std::unique_ptr<Progress> m_progress;
    int m_wakeFd;
    int m_status = kCannotStart;
};

void CliUndoFace::Finish(const Journal& journal, const UndoResult& result)
{
    m_progress->Break();
    const bool written = m_outputs.Close();
    if (!result.stopReason.empty()) {
        Complain("the undo was stopped because its results cannot be written: " +
                 result.stopReason);
        m_status = kStopped;
        return;
    }
    if (!result.markError.empty())
        Complain("the journal " + Shown(journal.path) + " could not be marked: " +
                 result.markError + "; --undo will offer this job again");
    std::fprintf(stderr, "pelrin-cli: %d %s the old name back\n", result.renamedBack,
                 result.renamedBack == 1 ? "file has" : "files have");
    if (result.nothingTakenBack) {
        Complain(OneLine(NothingTakenBackText(journal, result.passedOver)));
        m_status = written ? kIncomplete : kStopped;
        return;
    }
    if (result.markedOnRequest) {
        Complain(MarkedOnRequestText(journal));
        m_status = written ? kDone : kStopped;
        return;
    }
    if (result.stopped) {
        Complain("the undo was stopped; " + std::to_string(result.notLookedAt) +
                 (result.notLookedAt == 1 ? " rename was" : " renames were") +
                 " not looked at; --undo offers them again");
        m_status = StoppedStatus();
        return;
    }
    if (result.partly && result.notRenamedBack > 0 && result.markError.empty())
        std::fprintf(stderr, "pelrin-cli: %d %s not renamed back; the job is partly undone and "
                             "is offered again for %s\n",
                     result.notRenamedBack, result.notRenamedBack == 1 ? "file was" : "files were",
                     result.notRenamedBack == 1 ? "it" : "them");
    if (const std::string lost = LostRenamesText(journal); !lost.empty())
        Complain(OneLine(lost));
    if (result.partly && result.notRenamedBack == 0 && result.markError.empty())
        Complain(StaysPartlyUndoneText());
    if (!written)
        m_status = kStopped;
    else
        m_status = result.notRenamedBack > 0 || m_outputs.StandardOutputFailed() ? kIncomplete : kDone;
}

} // namespace

int RunUndo(const Options& options)
{
    UndoRequest request;
    request.journalDir = JournalDirectory();
    if (!options.dir.empty()) {
        request.journal = JournalNamed(options.dir);
        // A name that is not there must never fall back to the last job.
        if (request.journal.empty()) {
            Complain(Shown(options.dir) + ": no such journal was found (--jobs lists them)");
            return kCannotStart;
        }
    }
    request.confirmed = options.yes;
    request.changedConfirmed = options.changed;
    request.sameDrive = options.sameDrive;
    JobStop stop;
    const StopSignals signals(stop);
    request.stop = &stop;
    CliUndoFace face(options, signals.WakeFd());
    JobState state;
    face.ShowProgress(state);
    if (RunUndo(request, face, state) != UndoOutcome::kRan)
        return kCannotStart;
    return face.Status();
}

int ListJobs()
{
    // The journal's file name first: --undo takes it as it is.
    std::string lines;
    for (const Journal& journal : ListJournals(JournalDirectory())) {
        const std::size_t slash = journal.path.rfind('/');
        lines.append(Shown(journal.path.substr(slash == std::string::npos ? 0 : slash + 1)));
        if (journal.state == JournalState::kDamaged && !journal.damaged) {
            lines.append("\t?\t?\t?\t").append(JournalStateText(journal.state)).append(": ")
                .append(Printable(journal.error)).append("\n");
            continue;
        }
        const std::size_t count = journal.records;
        lines.append("\t").append(LocalTimeText(journal.start.tv_sec))
            .append("\t").append(Shown(journal.topDir))
            .append("\t").append(std::to_string(count)).append(count == 1 ? " rename" : " renames")
            .append("\t").append(JournalStateText(journal.state));
        if (journal.damaged)
            lines.append(": ").append(Printable(journal.error));
        else if (journal.lost + journal.missing > 0)
            lines.append(": ").append(OneLine(LostRenamesText(journal)));
        lines.append("\n");
    }
    if (const int error = WriteAll(STDOUT_FILENO, lines.data(), lines.size()); error != 0) {
        Complain(std::string("standard output could not be written: ") + std::strerror(error));
        return kIncomplete;
    }
    return kDone;
}

} // namespace pelrin::cli
