#pragma once

// The program-wide picture option: which pictures the main window shows at the end of a job.
// Read from the settings file (key PicCode) when the main window is set up, changed by the
// picture options dialog.

#include <array>
#include <string>

namespace pelrin {

// The option as stored: four characters "0"/"1" (0 cats, 1 girls, 2 both kinds, 3 no pictures);
// may be shorter or hold other characters when the settings file was edited by hand.
extern std::string picword;
// The same option as flags: piccode[i] is true when position i of picword is "1".
extern std::array<bool, 4> piccode;
// True while a picture is to be shown (from ShowPic to ClosePic).
extern bool jobdone;

// Index of "Don't Show Pictures" in piccode (the job skips its pause when it is set).
inline constexpr int kNoPictures = 3;

}  // namespace pelrin
