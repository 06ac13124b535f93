#include "engine/jobstate.h"

namespace pelrin {

JobState job;

} // namespace pelrin
