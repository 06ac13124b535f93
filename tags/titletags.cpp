#include "tags/titletags.h"

#include "platform/os/handles.h"

#include <taglib/id3v2framefactory.h>
#include <taglib/mp4file.h>
#include <taglib/mpegfile.h>
#include <taglib/tfilestream.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <memory>
#include <string_view>

namespace pelrin {

namespace {

enum class Kind { kNone, kMpeg, kMp4 };

Kind KindOf(std::string_view name)
{
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos)
        return Kind::kNone;
    std::string ext(name.substr(dot + 1));
    for (char& c : ext) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    if (ext == "mp3")
        return Kind::kMpeg;
    if (ext == "m4a" || ext == "m4p")
        return Kind::kMp4;
    return Kind::kNone;
}

// The title of an open file, or false.
bool TitleOf(TagLib::File& file, std::string* title)
{
    if (!file.isValid() || !file.tag())
        return false;
    const TagLib::String text = file.tag()->title();
    if (text.isEmpty())
        return false;
    *title = text.to8Bit(true);
    return true;
}

} // namespace

bool TagLibTitles::ReadTitle(int dirfd, const char* name, std::string* title)
{
    const Kind kind = KindOf(name);
    if (kind == Kind::kNone)
        return false;
    // O_NONBLOCK: a FIFO under a music file's name must not hold the job; only a regular file is
    // read.
    FdHandle fd(::openat(dirfd, name, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!fd)
        return false;
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    // An open stream closes the descriptor it was given; one that failed to open leaves it here.
    TagLib::FileStream stream(fd.get(), true);
    if (!stream.isOpen())
        return false;
    fd.release();
    if (kind == Kind::kMpeg) {
        TagLib::MPEG::File file(&stream, TagLib::ID3v2::FrameFactory::instance(), false);
        return TitleOf(file, title);
    }
    TagLib::MP4::File file(&stream, false);
    return TitleOf(file, title);
}

TitleSource& TitleTags()
{
    static TagLibTitles titles;
    return titles;
}

} // namespace pelrin
