/*
 * Decides whether a found file is one a job examines: every file when the first type code is set,
 * otherwise mp3, m4a or m4p compared by extension without case, or another chosen music type.
 */
#include "engine/rule/typefilter.h"

#include "util/asciicase.h"

namespace pelrin {

std::string_view ExtensionOf(std::string_view path)
{
    const std::size_t slash = path.rfind('/');
    const std::size_t nameStart = slash == std::string_view::npos ? 0 : slash + 1;
    const std::size_t dot = path.rfind('.');
    // A dot before the final component belongs to a folder, as in "a.b/song", which has no
    // extension.
    if (dot == std::string_view::npos || dot < nameStart)
        return {};
    return path.substr(dot);
}

bool TypeFilter::Matches(std::string_view found) const
{
    if (m_typecode[0])
        return true;
    const std::string_view ext = ExtensionOf(found);
    if ((m_typecode[1] && EqualsAsciiNoCase(ext, ".mp3")) ||
        (m_typecode[2] && EqualsAsciiNoCase(ext, ".m4a")) ||
        (m_typecode[3] && EqualsAsciiNoCase(ext, ".m4p")))
        return true;
    // The lookup is skipped when no other type is chosen; a negative index matches nothing.
    const int other = m_otherMusic.any() ? OtherMusicIndex(ext) : -1;
    return other >= 0 && m_otherMusic.test(static_cast<std::size_t>(other));
}

} // namespace pelrin
