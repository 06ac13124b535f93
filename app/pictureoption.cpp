/*
 * Storage for the program-wide picture option and the picture-up flag.
 */
#include "app/pictureoption.h"

namespace pelrin {

std::string picword;
std::array<bool, 4> piccode{};
bool jobdone = false;

}  // namespace pelrin
