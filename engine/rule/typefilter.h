#pragma once

// Which files a job examines: the types chosen in the directory dialog (every file, or mp3, m4a and
// m4p one by one) and the other music types that the rule's options add.

#include "engine/rule/ruleoptions.h"

#include <string_view>

namespace pelrin {

// The extension of a full path or a name: the final component from its last '.' on; empty when
// it has no '.'.
std::string_view ExtensionOf(std::string_view path);

class TypeFilter {
public:
    TypeFilter(const TypeCode& typecode, const OtherMusicTypes& otherMusic)
        : m_typecode(typecode), m_otherMusic(otherMusic)
    {
    }

    // True when found (a full path, or a bare name) is of a selected type.
    bool Matches(std::string_view found) const;

private:
    TypeCode m_typecode;
    OtherMusicTypes m_otherMusic;
};

} // namespace pelrin
