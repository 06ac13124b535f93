#pragma once

// Where the rule finds a song's title: the title tag of a music file. The rule reads it only for
// a file whose name would change, and only when the user asked to keep numbers that begin a title.
// The engine itself reads no tags; the window, the command line, the tests and the benchmark hand
// it a source (tags/titletags.h reads them with TagLib).

#include <string>

namespace pelrin {

class TitleSource {
public:
    virtual ~TitleSource() = default;
    // The title of the file name in the directory dirfd, read-only. False when the file has no
    // title, or it can't be read (no tag, a damaged tag, not a regular file).
    virtual bool ReadTitle(int dirfd, const char* name, std::string* title) = 0;
};

} // namespace pelrin
