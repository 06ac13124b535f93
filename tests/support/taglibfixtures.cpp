#include "support/taglibfixtures.h"

#include "support/tagfixtures.h"

#include <taglib/flacfile.h>
#include <taglib/id3v2framefactory.h>
#include <taglib/mpegfile.h>
#include <taglib/oggpage.h>
#include <taglib/opusfile.h>
#include <taglib/tbytevectorlist.h>
#include <taglib/tbytevectorstream.h>
#include <taglib/vorbisfile.h>

#include <stdexcept>

namespace pelrin::fixtures {

namespace {

TagLib::ByteVector LittleEndian32(unsigned int value)
{
    return TagLib::ByteVector::fromUInt(value, false);
}

// "fLaC", then the one block a FLAC stream must have (STREAMINFO: 44.1 kHz, 2 channels, 16 bits),
// marked as the last block, and a few bytes where the frames would be.
TagLib::ByteVector FlacSkeleton()
{
    TagLib::ByteVector data("fLaC");
    data.append(TagLib::ByteVector("\x80\x00\x00\x22", 4));
    TagLib::ByteVector info(34, '\0');
    info[0] = 0x10;   // smallest block: 4096 samples
    info[2] = 0x10;   // largest block: 4096 samples
    // 20 bits of sample rate (44100), 3 bits of channels - 1, 5 bits of bits per sample - 1.
    info[10] = static_cast<char>(0x0A);
    info[11] = static_cast<char>(0xC4);
    info[12] = static_cast<char>(0x42);
    info[13] = static_cast<char>(0xF0);
    data.append(info);
    data.append(TagLib::ByteVector("\xff\xf8\x69\x08\x00\x00", 6));
    return data;
}

// An Ogg stream whose first page holds the codec's identification packet, the second its comment
// packet (and, for Vorbis, the setup packet), and the last one a packet where the audio would be:
// TagLib reads no packet from the stream's last page.
TagLib::ByteVector OggSkeleton(const TagLib::ByteVectorList& first, const TagLib::ByteVectorList& rest)
{
    TagLib::ByteVectorList audioPackets;
    audioPackets.append(TagLib::ByteVector(4, '\0'));
    const TagLib::ByteVectorList& audio = audioPackets;
    TagLib::ByteVector data;
    int page = 0;
    for (const TagLib::ByteVectorList* group : {&first, &rest, &audio}) {
        auto pages = TagLib::Ogg::Page::paginate(*group, TagLib::Ogg::Page::SinglePagePerGroup, 0x5e1f,
                                                 page, false, true, group == &audio);
        pages.setAutoDelete(true);
        for (TagLib::Ogg::Page* p : pages) {
            data.append(p->render());
            ++page;
        }
    }
    return data;
}

TagLib::ByteVector VorbisSkeleton()
{
    TagLib::ByteVector id("\x01vorbis", 7);
    id.append(LittleEndian32(0));                                  // version
    id.append('\x02');                                             // channels
    id.append(LittleEndian32(44100));                              // sample rate
    id.append(LittleEndian32(0));                                  // largest bit rate
    id.append(LittleEndian32(128000));                             // usual bit rate
    id.append(LittleEndian32(0));                                  // smallest bit rate
    id.append('\xb8');                                             // block sizes 256 and 2048
    id.append('\x01');                                             // framing
    TagLib::ByteVector comment("\x03vorbis", 7);
    comment.append(LittleEndian32(0));
    comment.append(LittleEndian32(0));
    comment.append('\x01');
    TagLib::ByteVector setup("\x05vorbis", 7);
    setup.append(TagLib::ByteVector(8, '\0'));
    TagLib::ByteVectorList rest;
    rest.append(comment);
    rest.append(setup);
    TagLib::ByteVectorList first;
    first.append(id);
    return OggSkeleton(first, rest);
}

TagLib::ByteVector OpusSkeleton()
{
    TagLib::ByteVector head("OpusHead", 8);
    head.append('\x01');                                           // version
    head.append('\x02');                                           // channels
    head.append(TagLib::ByteVector::fromShort(312, false));        // pre-skip
    head.append(LittleEndian32(48000));                            // input sample rate
    head.append(TagLib::ByteVector::fromShort(0, false));          // gain
    head.append('\x00');                                           // channel mapping
    TagLib::ByteVector tags("OpusTags", 8);
    tags.append(LittleEndian32(0));
    tags.append(LittleEndian32(0));
    TagLib::ByteVectorList first;
    first.append(head);
    TagLib::ByteVectorList rest;
    rest.append(tags);
    return OggSkeleton(first, rest);
}

struct Fields {
    const std::string& title;
    const std::string& artist;
    const std::string& album;
    unsigned track;
};

// Tags the file in stream and saves it there.
void TagAndSave(TagLib::File& file, const Fields& fields)
{
    if (!file.isValid() || !file.tag())
        throw std::runtime_error("TagLib did not accept the skeleton of a test file");
    file.tag()->setTitle(TagLib::String(fields.title, TagLib::String::UTF8));
    file.tag()->setArtist(TagLib::String(fields.artist, TagLib::String::UTF8));
    file.tag()->setAlbum(TagLib::String(fields.album, TagLib::String::UTF8));
    file.tag()->setTrack(fields.track);
    if (!file.save())
        throw std::runtime_error("TagLib could not save a test file");
}

} // namespace

std::string TaggedFile(TaggedType type, const std::string& title, const std::string& artist)
{
    return TaggedFile(type, title, artist, std::string(), 0);
}

std::string TaggedFile(TaggedType type, const std::string& title, const std::string& artist,
                       const std::string& album, unsigned track)
{
    const Fields fields{title, artist, album, track};
    if (type == TaggedType::kMp3) {
        const std::string frame = UntaggedMp3();
        TagLib::ByteVector bytes(frame.data(), static_cast<unsigned int>(frame.size()));
        TagLib::ByteVectorStream stream(bytes);
        TagLib::MPEG::File file(&stream, TagLib::ID3v2::FrameFactory::instance(), false);
        TagAndSave(file, fields);
        const TagLib::ByteVector* saved = stream.data();
        return std::string(saved->data(), saved->size());
    }
    TagLib::ByteVector skeleton = type == TaggedType::kFlac        ? FlacSkeleton()
                                  : type == TaggedType::kOggVorbis ? VorbisSkeleton()
                                                                   : OpusSkeleton();
    TagLib::ByteVectorStream stream(skeleton);
    if (type == TaggedType::kFlac) {
        TagLib::FLAC::File file(&stream, TagLib::ID3v2::FrameFactory::instance(), false);
        TagAndSave(file, fields);
    } else if (type == TaggedType::kOggVorbis) {
        TagLib::Ogg::Vorbis::File file(&stream, false);
        TagAndSave(file, fields);
    } else {
        TagLib::Ogg::Opus::File file(&stream, false);
        TagAndSave(file, fields);
    }
    const TagLib::ByteVector* saved = stream.data();
    return std::string(saved->data(), saved->size());
}

} // namespace pelrin::fixtures
