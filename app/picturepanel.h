#pragma once

// The picture panel's choices: which of the main window's eleven pictures a paint shows.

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

}  // namespace pelrin
