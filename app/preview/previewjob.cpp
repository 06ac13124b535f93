// The Preview Job command: the directory dialog, the plan of the job, the preview, and the job
// itself when the preview's "Rename Now" is pressed.

#include "app/preview/previewjob.h"

#include "app/preview/planprogress.h"
#include "app/preview/previewdialog.h"
#include "app/tdlg5.h"
#include "app/twndw.h"
#include "app/workpump.h"
#include "engine/job/plan.h"
#include "engine/job/renamer.h"
#include "engine/job/playlistfollowing.h"
#include "engine/walk/walkprogress.h"
#include "tags/titletags.h"

#include <optional>
#include <string>
#include <vector>

namespace pelrin {

namespace {

// The plan's rows, and the progress window's Cancel for the walk. While folder workers plan, the
// window's thread waits in the window's events (the pump's AwaitEvents), so that Stop, Exit and
// Cancel are heard as they come.
class CancellableRows final : public OutcomeListener {
public:
    CancellableRows(PlanRows& rows, const PlanProgress* progress, WorkPump* pump, JobStop& stop)
        : m_rows(rows), m_progress(progress), m_pump(pump), m_stop(stop)
    {
    }
    void Examined(std::string_view dir, std::string_view name, std::string_view newName,
                  Outcome outcome, std::string_view reason) override
    {
        m_rows.Examined(dir, name, newName, outcome, reason);
    }
    void NotSearched(std::string_view dir, std::string_view reason) override
    {
        m_rows.NotSearched(dir, reason);
    }
    // The window's events are handled here; the count window's Cancel stops the plan as Stop
    // does.
    void Heartbeat() override
    {
        if (m_pump)
            m_pump->Pump();
        StopOnCancel();
    }
    bool AwaitEvents(std::chrono::milliseconds most) override
    {
        if (!m_pump)
            return false;
        m_pump->AwaitEvents(most);
        StopOnCancel();
        return true;
    }
    void Wake() override
    {
        if (m_pump)
            m_pump->Wake();
    }
    // In the window, the plan runs on a thread of its own even with one worker.
    bool WalksOffThisThread() const override { return m_pump != nullptr; }

private:
    void StopOnCancel()
    {
        if (m_progress && m_progress->Cancelled())
            m_stop.Request(StopCause::kUser);
    }

    PlanRows& m_rows;
    const PlanProgress* m_progress;
    WorkPump* m_pump;
    JobStop& m_stop;
};

} // namespace

bool PlanJob(const JobState& chosen, PlanRows* rows, PlanProgress* progress, std::string* hints,
             WorkPump* pump, WalkProgress* walked)
{
    JobState state;
    state.TopDir = chosen.TopDir;
    state.typecode = chosen.typecode;
    state.rule = chosen.rule;
    state.SBox = {progress, nullptr};
    PlannedRenames planned;
    SkipEveryQuestion skip;
    // The window's stop when the plan runs in the window, else one of the plan's own.
    JobStop ownStop;
    JobStop& stop = pump ? pump->Stop() : ownStop;
    CancellableRows listener(*rows, progress, pump, stop);
    // Playlists and files named like a track are planned as the job does them (the dry run).
    std::optional<PlaylistFollowing> following;
    RenameRecorder* recorder = nullptr;
    if (state.rule.playlists) {
        following.emplace(state.TopDir, std::vector<std::string>());
        following->Scan();
        recorder = following->Watch(nullptr);
    }
    Renamer renamer(state, skip,
                    RenamerHooks{.target = &planned,
                                 .recorder = recorder,
                                 .listener = &listener,
                                 .titles = &TitleTags(),
                                 .stop = &stop,
                                 .progress = walked});
    renamer.ScanDirectoryTree(state.TopDir);
    if (following && !renamer.Stopped())
        following->Finish(nullptr, std::string(), nullptr, &listener);
    rows->Shrink();
    if (hints)
        *hints = UnchosenTypesHint(state, renamer);
    return !renamer.StoppedByUser();
}

void TWndw::CmPreviewJob()
{
    if (!MayStartWork())
        return;
    std::string workingDir;
    if (!ChooseDirAndTypes(&workingDir, true))
        return;
    PreviewDialog::Choice choice = PreviewDialog::kClosed;
    int knownFiles = 0;
    {
        PlanRows rows;
        std::string hints;
        bool planned = false;
        ReadRuleOptions(job);
        {
            // Stop (or a request to end the program) cancels the plan like the count window's
            // Cancel.
            WorkPump pump(m_stop);
            WalkProgress walked;
            // The bar: the folders planned of the folders met.
            WorkScope work(*this, Work::kPlan, pump, WalkReading(walked));
            PlanProgress progress(GetWidget());
            planned = PlanJob(job, &rows, &progress, &hints, &pump, &walked);
        }
        // Cancel while the plan was made: nothing to show, nothing done.
        if (!planned)
            return;
        PreviewDialog preview(GetWidget(), rows, job.rule, hints);
        choice = preview.Run();
        knownFiles = static_cast<int>(rows.Size());
    }
    // The job decides afresh: the tree may have changed since the plan was made. Its bar counts
    // the files the plan examined.
    if (choice == PreviewDialog::kRenameNow)
        RunChosenJob(workingDir, knownFiles);
}

} // namespace pelrin
