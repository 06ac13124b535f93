#pragma once

// The plan of a job: the job's own walk and rule over a dry-run target (PlannedRenames), every
// question answered "Skip Renaming", each examined file recorded in a PlanRows. Nothing is
// renamed and no results file is written. The Preview Job command (TWndw::CmPreviewJob) shows
// the plan in a PreviewDialog.

#include "app/preview/planrows.h"
#include "engine/jobstate.h"

namespace pelrin {

// Plans the job that `chosen` describes (TopDir, typecode) into rows. The counts are shown
// through chosen.SBox as the job shows them; chosen itself is not changed.
void PlanJob(const JobState& chosen, PlanRows* rows);

} // namespace pelrin
