#include "support/tagfixtures.h"

#include <cstdint>

namespace pelrin::fixtures {

namespace {

std::string BigEndian32(std::uint32_t value)
{
    return {static_cast<char>(value >> 24), static_cast<char>(value >> 16),
            static_cast<char>(value >> 8), static_cast<char>(value)};
}

// Four bytes of seven bits each, as ID3v2 sizes are stored.
std::string SyncSafe32(std::uint32_t value)
{
    return {static_cast<char>((value >> 21) & 0x7f), static_cast<char>((value >> 14) & 0x7f),
            static_cast<char>((value >> 7) & 0x7f), static_cast<char>(value & 0x7f)};
}

// One MPEG-1 Layer III frame, 128 kbit/s, 44.1 kHz, no padding: 417 bytes of silence.
std::string MpegFrame()
{
    std::string frame("\xff\xfb\x90\x00", 4);
    frame.resize(417, '\0');
    return frame;
}

std::string Id3v2Tag(const std::string& title, int version, std::uint32_t claimed)
{
    // The text frame: an encoding byte (0 Latin-1, 3 UTF-8) and the text.
    const std::string body = std::string(1, version == 4 ? '\x03' : '\x00') + title;
    const std::string size = version == 4 ? SyncSafe32(static_cast<std::uint32_t>(body.size()))
                                          : BigEndian32(static_cast<std::uint32_t>(body.size()));
    const std::string frame = "TIT2" + size + std::string(2, '\0') + body;
    const std::string padding(32, '\0');
    const std::uint32_t tagSize =
        claimed ? claimed : static_cast<std::uint32_t>(frame.size() + padding.size());
    return "ID3" + std::string{static_cast<char>(version), '\0', '\0'} + SyncSafe32(tagSize) + frame +
           padding;
}

std::string Atom(const char* type, const std::string& body)
{
    return BigEndian32(static_cast<std::uint32_t>(8 + body.size())) + type + body;
}

} // namespace

std::string Id3v2File(const std::string& title, int version)
{
    return Id3v2Tag(title, version, 0) + MpegFrame();
}

std::string Id3v1File(const std::string& title)
{
    std::string tag = "TAG" + title.substr(0, 30);
    tag.resize(3 + 30 + 30 + 30 + 4 + 30, '\0');
    tag.push_back('\xff');   // no genre
    return MpegFrame() + tag;
}

std::string UntaggedMp3()
{
    return MpegFrame() + MpegFrame();
}

std::string DamagedId3v2File(const std::string& title)
{
    std::string tag = Id3v2Tag(title, 3, 100000);
    // The frame is broken off after its header and the first byte of its text.
    return tag.substr(0, 10 + 10 + 2);
}

std::string Mp4File(const std::string& title)
{
    const std::string ftyp = Atom("ftyp", std::string("M4A ") + BigEndian32(0) + "M4A isom");
    // A data atom: its type (1: UTF-8 text), its locale, then the text.
    const std::string data = Atom("data", BigEndian32(1) + BigEndian32(0) + title);
    const std::string ilst = Atom("ilst", Atom("\xa9nam", data));
    const std::string hdlr =
        Atom("hdlr", BigEndian32(0) + BigEndian32(0) + "mdirappl" + std::string(9, '\0'));
    // meta is a full atom: a version and flags come before its children.
    const std::string meta = Atom("meta", BigEndian32(0) + hdlr + ilst);
    const std::string moov = Atom("moov", Atom("udta", meta));
    return ftyp + moov + Atom("mdat", std::string(16, '\0'));
}

} // namespace pelrin::fixtures
