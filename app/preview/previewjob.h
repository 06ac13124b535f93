#pragma once

// The plan of a job: the job's own walk and rule over a dry-run target (PlannedRenames), every
// question answered "Skip Renaming", each examined file recorded in a PlanRows. Nothing is
// renamed and no results file is written. The Preview Job command (TWndw::CmPreviewJob) shows
// the plan in a PreviewDialog.

#include "app/preview/planrows.h"
#include "engine/job/jobstate.h"

#include <string>

namespace pelrin {

class PlanProgress;
class WorkPump;
struct WalkProgress;

// Plans the job that `chosen` describes (TopDir, typecode) into rows. The counts go to progress
// (may be null), never to chosen.SBox: the main window's status lines keep the last job's counts.
// chosen itself is not changed. False when the plan was cancelled; rows then hold a part. hints (may
// be null) gets the note on music of types not chosen (UnchosenTypesHint). With a pump (may be
// null) the window answers between files and while folder workers plan, and its stop cancels the
// plan. walked (may be null) counts the folders and files for the main window's bar.
bool PlanJob(const JobState& chosen, PlanRows* rows, PlanProgress* progress = nullptr,
             std::string* hints = nullptr, WorkPump* pump = nullptr,
             WalkProgress* walked = nullptr);

} // namespace pelrin
