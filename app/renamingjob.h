#pragma once

// The renaming job itself is TWndw::GetDirAndDo (app/twndw.h). This header offers what tests need
// around it.

#include <chrono>

namespace pelrin {

// How long the picture of a finished job stays up; 3 seconds unless a test shortens it. The
// program itself reads no configuration besides its settings file. (To read the pause a job asks
// for, or to look at the window during it, see SetPicturePauseHookForTesting, app/picturepanel.h.)
void SetPicturePauseForTesting(std::chrono::milliseconds pause);

} // namespace pelrin
