// The Preview Job command: the directory dialog, the plan of the job, the preview, and the job
// itself when the preview's "Rename Now" is pressed.

#include "app/preview/previewjob.h"

#include "app/preview/previewdialog.h"
#include "app/tdlg5.h"
#include "app/twndw.h"
#include "engine/plan.h"
#include "engine/renamer.h"
#include "tags/titletags.h"

#include <QGuiApplication>

#include <string>

namespace pelrin {

namespace {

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
    state.rule = chosen.rule;
    state.SBox = chosen.SBox;
    PlannedRenames planned;
    SkipEveryQuestion skip;
    Renamer renamer(state, skip, RenamerHooks{.target = &planned, .listener = rows, .titles = &TitleTags()});
    renamer.ScanDirectoryTree(state.TopDir);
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
        ReadRuleOptions(job);
        {
            BusyCursor busy;
            PlanJob(job, &rows);
        }
        PreviewDialog preview(GetWidget(), rows, job.rule);
        choice = preview.Run();
    }
    // The job decides afresh: the tree may have changed since the plan was made.
    if (choice == PreviewDialog::kRenameNow)
        RunChosenJob(workingDir);
}

} // namespace pelrin
