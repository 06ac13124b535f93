#include "tags/titletags.h"

#include "platform/os/handles.h"

#include "util/asciicase.h"

#include <taglib/aifffile.h>
#include <taglib/apefile.h>
#include <taglib/asffile.h>
#include <taglib/flacfile.h>
#include <taglib/id3v2framefactory.h>
#include <taglib/mp4file.h>
#include <taglib/mpcfile.h>
#include <taglib/mpegfile.h>
#include <taglib/oggflacfile.h>
#include <taglib/opusfile.h>
#include <taglib/vorbisfile.h>
#include <taglib/wavfile.h>
#include <taglib/wavpackfile.h>
#include <taglib/tbytevectorstream.h>
#include <taglib/tfilestream.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <limits>
#include <string_view>
#include <utility>

namespace pelrin {

namespace {

enum class Kind { kNone, kMpeg, kMp4, kFlac, kOgg, kAsf, kWav, kAiff, kApe, kWavPack, kMpc, kDsf };

Kind KindOf(std::string_view name)
{
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos)
        return Kind::kNone;
    static const std::pair<std::string_view, Kind> kKinds[] = {
        {"mp3", Kind::kMpeg}, {"m4a", Kind::kMp4},   {"m4p", Kind::kMp4},      {"flac", Kind::kFlac},
        {"ogg", Kind::kOgg},  {"oga", Kind::kOgg},   {"opus", Kind::kOgg},     {"wma", Kind::kAsf},
        {"wav", Kind::kWav},  {"aif", Kind::kAiff},  {"aiff", Kind::kAiff},    {"ape", Kind::kApe},
        {"wv", Kind::kWavPack}, {"mpc", Kind::kMpc}, {"dsf", Kind::kDsf},
    };
    const std::string_view ext = name.substr(dot + 1);
    for (const auto& [known, kind] : kKinds) {
        if (EqualsAsciiNoCase(ext, known))
            return kind;
    }
    return Kind::kNone;
}

// The title and artist of an open file, or false when it has neither.
bool TagsOf(TagLib::File& file, SongTags* tags)
{
    if (!file.isValid() || !file.tag())
        return false;
    tags->title = file.tag()->title().to8Bit(true);
    tags->artist = file.tag()->artist().to8Bit(true);
    tags->album = file.tag()->album().to8Bit(true);
    tags->track = file.tag()->track();
    return !tags->title.empty() || !tags->artist.empty();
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

bool TagsFromId3v2At(int fd, off_t offset, SongTags* tags)
{
    TagLib::ByteVector head;
    head.resize(kFirstRead);
    const ssize_t got = ::pread(fd, head.data(), kFirstRead, offset);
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
    else if (!ReadAt(fd, total, offset, &head))
        return false;
    TagLib::ByteVectorStream stream(head);
    TagLib::MPEG::File file(&stream, TagLib::ID3v2::FrameFactory::instance(), false);
    return TagsOf(file, tags);
}

// A DSF file keeps an ID3v2 tag where its header's metadata pointer (bytes 20 to 27, little
// endian) says; the TagLib of Debian 12 knows no DSF, so the tag is read from there.
bool TagsOfDsf(int fd, SongTags* tags)
{
    TagLib::ByteVector header;
    if (!ReadAt(fd, 28, 0, &header) || !header.startsWith("DSD "))
        return false;
    const unsigned long long pointer = header.toLongLong(20, false);
    if (pointer < 28 || pointer > static_cast<unsigned long long>(std::numeric_limits<off_t>::max()))
        return false;
    return TagsFromId3v2At(fd, static_cast<off_t>(pointer), tags);
}

// Ogg files of any codec under .ogg, .oga and .opus: Vorbis, Opus, then FLAC.
bool TagsOfOgg(TagLib::IOStream* stream, SongTags* tags)
{
    {
        TagLib::Ogg::Vorbis::File file(stream, false);
        if (file.isValid())
            return TagsOf(file, tags);
    }
    {
        TagLib::Ogg::Opus::File file(stream, false);
        if (file.isValid())
            return TagsOf(file, tags);
    }
    TagLib::Ogg::FLAC::File file(stream, false);
    return TagsOf(file, tags);
}

// The tags of a file of kind read from stream, audio properties left unread.
bool TagsOfKind(Kind kind, TagLib::IOStream* stream, SongTags* tags)
{
    const auto read = [&](auto&& file) { return TagsOf(file, tags); };
    switch (kind) {
    case Kind::kMpeg: return read(TagLib::MPEG::File(stream, TagLib::ID3v2::FrameFactory::instance(), false));
    case Kind::kMp4: return read(TagLib::MP4::File(stream, false));
    case Kind::kFlac: return read(TagLib::FLAC::File(stream, TagLib::ID3v2::FrameFactory::instance(), false));
    case Kind::kOgg: return TagsOfOgg(stream, tags);
    case Kind::kAsf: return read(TagLib::ASF::File(stream, false));
    case Kind::kWav: return read(TagLib::RIFF::WAV::File(stream, false));
    case Kind::kAiff: return read(TagLib::RIFF::AIFF::File(stream, false));
    case Kind::kApe: return read(TagLib::APE::File(stream, false));
    case Kind::kWavPack: return read(TagLib::WavPack::File(stream, false));
    case Kind::kMpc: return read(TagLib::MPC::File(stream, false));
    case Kind::kDsf:
    case Kind::kNone: break;
    }
    return false;
}

} // namespace

bool TagLibTitles::ReadTags(int dirfd, const char* name, SongTags* tags)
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
    if (kind == Kind::kMpeg && TagsFromId3v2At(fd.get(), 0, tags))
        return true;
    if (kind == Kind::kDsf)
        return TagsOfDsf(fd.get(), tags);
    // An open stream closes the descriptor it was given; one that failed to open leaves it here.
    TagLib::FileStream stream(fd.get(), true);
    if (!stream.isOpen())
        return false;
    fd.release();
    return TagsOfKind(kind, &stream, tags);
}

TitleSource& TitleTags()
{
    static TagLibTitles titles;
    return titles;
}

} // namespace pelrin
