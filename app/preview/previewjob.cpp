// The Preview Job command: the directory dialog, the plan of the job, the preview, and the job
// itself when the preview's "Rename Now" is pressed.

#include "app/preview/previewjob.h"

#include "app/preview/previewdialog.h"
#include "app/twndw.h"
#include "engine/plan.h"
#include "engine/renamer.h"

#include <QGuiApplication>

#include <chrono>
#include <string>

namespace pelrin {

namespace {

// Passes a status text on at most every 100 ms. The walk shows the counts before every question
// it asks, which a job needs (the user sees them while deciding); the plan answers its questions
// at once, and a plan with thousands of them would repaint the status lines for each. The last
// text is passed on by Finish.
class PacedStatusLine final : public StatusLine {
public:
    explicit PacedStatusLine(StatusLine* target) : m_target(target) {}

    void SetText(const std::string& text) override
    {
        m_pending = text;
        m_hasPending = true;
        const auto now = std::chrono::steady_clock::now();
        if (now >= m_next) {
            m_next = now + std::chrono::milliseconds(100);
            Finish();
        }
    }

    void Finish()
    {
        if (m_hasPending && m_target)
            m_target->SetText(m_pending);
        m_hasPending = false;
    }

private:
    StatusLine* m_target;
    std::string m_pending;
    bool m_hasPending = false;
    std::chrono::steady_clock::time_point m_next{};
};

// The busy cursor while the plan is made: the walk handles no events.
class BusyCursor {
public:
    BusyCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QGuiApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

} // namespace

void PlanJob(const JobState& chosen, PlanRows* rows)
{
    JobState state;
    state.TopDir = chosen.TopDir;
    state.typecode = chosen.typecode;
    PacedStatusLine line1(chosen.SBox[0]);
    PacedStatusLine line2(chosen.SBox[1]);
    if (chosen.SBox[0] || chosen.SBox[1])
        state.SBox = {&line1, &line2};
    PlannedRenames planned;
    SkipEveryQuestion skip;
    Renamer renamer(state, skip, RenamerHooks{.target = &planned, .listener = rows});
    renamer.ScanDirectoryTree(state.TopDir);
    line1.Finish();
    line2.Finish();
    rows->Shrink();
}

void TWndw::CmPreviewJob()
{
    std::string workingDir;
    if (!ChooseDirAndTypes(&workingDir))
        return;
    PreviewDialog::Choice choice = PreviewDialog::kClosed;
    // The plan handles no events: show the window without the dialog's image now.
    UpdateWindow();
    {
        PlanRows rows;
        {
            BusyCursor busy;
            PlanJob(job, &rows);
        }
        PreviewDialog preview(GetWidget(), rows);
        choice = preview.Run();
    }
    // The job decides afresh: the tree may have changed since the plan was made.
    if (choice == PreviewDialog::kRenameNow)
        RunChosenJob(workingDir);
}

} // namespace pelrin
