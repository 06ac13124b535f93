#pragma once

// The picture panel's choices: which of the main window's eleven pictures a paint shows; and the
// pause while a finished job's picture is up.

#include <chrono>
#include <functional>
#include <string>

namespace pelrin {

// A pseudo-random value from 0 to maxran, both included. Each call seeds the standard generator
// with the previous call's value (the first call, and any call after a drawn 0, with the time).
int myrandom(int maxran);

// The picture index (into TWndw::bitmap) to draw for the picture option word, or -1 for none.
// The positions are tested in the order 3, 2, 1, 0 and the first "1" decides:
// 3 "Don't Show Pictures": none; 2 both kinds: 1 to 10; 1 girls: 1 to 4; 0 cats: 5 to 9.
// With no "1" in the first four positions no picture is drawn.
int PictureIndexFor(const std::string& word);

// The pause while a finished job's picture is up. With a pump the window keeps answering, and the
// user's stop (or a request to end the program) ends the pause early; without one it is a plain
// sleep.
class WorkPump;
void PauseWithPicture(std::chrono::milliseconds pause, const WorkPump* pump = nullptr);

// Tests: while set, PauseWithPicture calls the hook with the pause it was asked for instead of
// sleeping, so that a test reads the pause the job asked for and looks at the window while the
// picture is up. Empty to sleep again.
using PicturePauseHook = std::function<void(std::chrono::milliseconds pause)>;
void SetPicturePauseHookForTesting(PicturePauseHook hook);

}  // namespace pelrin
