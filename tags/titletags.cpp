#include "tags/titletags.h"

#include "platform/os/handles.h"

#include <taglib/id3v2framefactory.h>
#include <taglib/mp4file.h>
#include <taglib/mpegfile.h>
#include <taglib/tbytevectorstream.h>
#include <taglib/tfilestream.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <cerrno>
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

// Reads count bytes at offset into out; false on a short read or an error.
bool ReadAt(int fd, std::size_t count, off_t offset, TagLib::ByteVector* out)
{
    out->resize(static_cast<unsigned int>(count));
    std::size_t done = 0;
    while (done < count) {
        const ssize_t n = ::pread(fd, out->data() + done, count - done, offset + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// The usual mp3 file begins with its ID3v2 tag. That tag alone, read with one or two preads, is
// handed to TagLib from memory: a few system calls instead of the buffered stream's many seeks and
// reads. False when the file does not begin with a tag that fits kMaxTagInMemory or the tag has no
// title; the whole file is read then (an ID3v1 or APE tag may hold the title).
constexpr std::size_t kFirstRead = 4096;
constexpr std::size_t kMaxTagInMemory = 1 << 20;

bool TitleFromLeadingId3v2(int fd, std::string* title)
{
    TagLib::ByteVector head;
    head.resize(kFirstRead);
    const ssize_t got = ::pread(fd, head.data(), kFirstRead, 0);
    if (got < 10)
        return false;
    head.resize(static_cast<unsigned int>(got));
    if (!head.startsWith("ID3"))
        return false;
    std::size_t tagSize = 0;
    for (int i = 6; i < 10; ++i) {
        const auto byte = static_cast<unsigned char>(head[i]);
        if (byte & 0x80)
            return false;
        tagSize = (tagSize << 7) | byte;
    }
    const bool footer = (static_cast<unsigned char>(head[5]) & 0x10) != 0;
    const std::size_t total = 10 + tagSize + (footer ? 10 : 0);
    if (total > kMaxTagInMemory)
        return false;
    if (total <= head.size())
        head.resize(static_cast<unsigned int>(total));
    else if (!ReadAt(fd, total, 0, &head))
        return false;
    TagLib::ByteVectorStream stream(head);
    TagLib::MPEG::File file(&stream, TagLib::ID3v2::FrameFactory::instance(), false);
    return TitleOf(file, title);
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
    if (kind == Kind::kMpeg && TitleFromLeadingId3v2(fd.get(), title))
        return true;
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
