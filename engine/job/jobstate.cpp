#include "engine/job/jobstate.h"

namespace pelrin {

JobState job;

} // namespace pelrin
