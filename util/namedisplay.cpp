/*
 * Copies a name byte by byte, putting a multi-byte mark in place of each control byte, so the
 * result can grow past the reserved size.
 */
#include "util/namedisplay.h"

namespace pelrin {

std::string DisplayName(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size());
    for (const char c : bytes) {
        // Read as unsigned, so bytes above 0x7F never test as below 0x20.
        const auto byte = static_cast<unsigned char>(c);
        if (byte == '\n')
            out += "\u21B5";
        else if (byte == '\t')
            out += "\u2192";
        else if (byte < 0x20 || byte == 0x7f)
            out += "\uFFFD";
        else
            out.push_back(c);
    }
    return out;
}

} // namespace pelrin
