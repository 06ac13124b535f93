#pragma once

// How a file name is shown to the user on one line: its bytes as they are, except the control
// characters, which would break a line or show as nothing. A newline shows as "↵" (U+21B5), a tab
// as "→" (U+2192) and any other control character (below 0x20, and 0x7F) as "�" (U+FFFD): marks
// that the default fonts of a Linux desktop (DejaVu) have, unlike the Unicode control pictures.
// Every other byte, also one that is no UTF-8, is kept for the caller's decoding.

#include <string>
#include <string_view>

namespace pelrin {

std::string DisplayName(std::string_view bytes);

} // namespace pelrin
