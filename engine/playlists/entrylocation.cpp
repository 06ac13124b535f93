#include "engine/playlists/entrylocation.h"

#include "engine/rule/digits.h"
#include "util/asciicase.h"

#include <vector>

namespace pelrin {

std::string NormalPath(std::string_view path)
{
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    // Runs one step past the end so the last part is split off too; "a/./b/../c" leaves the parts
    // a and c.
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos)
            end = path.size();
        const std::string_view part = path.substr(start, end - start);
        // A ".." with nothing left to drop is discarded, so "../x" gives "x".
        if (part == "..") {
            if (!parts.empty())
                parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    std::string out;
    for (std::string_view part : parts)
        out.append("/").append(part);
    // An absolute path with no parts left gives "/"; a relative one drops the leading '/' added
    // above, or stays empty.
    if (out.empty() || !path.starts_with('/'))
        return path.starts_with('/') ? std::string("/") : (out.empty() ? out : out.substr(1));
    return out;
}

bool IsUtf8(std::string_view text)
{
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        std::size_t more = 0;
        // more counts continuation bytes; 9 marks a byte that can't begin a character: 0x80..0xC1,
        // or 0xF5 and above.
        if (c >= 0xF0 && c <= 0xF4)
            more = 3;
        else if (c >= 0xE0)
            more = c <= 0xEF ? 2 : 9;
        else if (c >= 0xC2)
            more = 1;
        else if (c >= 0x80)
            more = 9;
        if (more == 9 || i + more >= text.size())
            return false;
        for (std::size_t k = 1; k <= more; ++k) {
            if ((static_cast<unsigned char>(text[i + k]) >> 6) != 2)
                return false;
        }
        i += more + 1;
    }
    return true;
}

namespace {

// %HH decoded; false on a broken escape.
bool PercentDecode(std::string_view text, std::string* out)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out->push_back(text[i]);
            continue;
        }
        // A hex digit is looked up only when it lies inside text, so "%4" at the end fails, as
        // does "%zz".
        const int high = i + 1 < text.size() ? AsciiHexValue(text[i + 1]) : -1;
        const int low = i + 2 < text.size() ? AsciiHexValue(text[i + 2]) : -1;
        if (high < 0 || low < 0)
            return false;
        out->push_back(static_cast<char>(high * 16 + low));
        i += 2;
    }
    return true;
}

// The five XML entities and numeric references below 128; false on anything else.
bool XmlDecode(std::string_view text, std::string* out)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '&') {
            out->push_back(text[i]);
            continue;
        }
        const std::size_t semi = text.find(';', i);
        if (semi == std::string_view::npos)
            return false;
        const std::string_view name = text.substr(i + 1, semi - i - 1);
        if (name == "amp") out->push_back('&');
        else if (name == "lt") out->push_back('<');
        else if (name == "gt") out->push_back('>');
        else if (name == "quot") out->push_back('"');
        else if (name == "apos") out->push_back('\'');
        else if (name.size() >= 2 && name[0] == '#' && name.size() <= 4) {
            int value = 0;
            for (char c : name.substr(1)) {
                if (c < '0' || c > '9')
                    return false;
                value = value * 10 + (c - '0');
            }
            if (value <= 0 || value >= 128)
                return false;
            out->push_back(static_cast<char>(value));
        } else {
            return false;
        }
        i = semi;
    }
    return true;
}

std::string Latin1ToUtf8(std::string_view text)
{
    std::string out;
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x80) {
            out.push_back(ch);
        } else {
            // Each byte from 0x80 up becomes two: 0xE9 gives 0xC3 0xA9.
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

std::optional<std::string> Utf8ToLatin1(std::string_view text)
{
    if (!IsUtf8(text))
        return std::nullopt;
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            out.push_back(text[i]);
            continue;
        }
        // Only leads 0xC2 and 0xC3 carry values below 256, and IsUtf8 above ensures that text[++i]
        // exists; 0xC3 0xA9 gives back 0xE9.
        if (c != 0xC2 && c != 0xC3)
            return std::nullopt;
        out.push_back(static_cast<char>(((c & 0x03) << 6) | (static_cast<unsigned char>(text[++i]) & 0x3F)));
    }
    return out;
}

// "scheme://" at the start: its length up to and including "//", or 0.
std::size_t SchemeLength(std::string_view entry)
{
    std::size_t at = 0;
    while (at < entry.size() && (IsAsciiLetter(entry[at]) || (at > 0 && (IsDigit(entry[at]) ||
                                 entry[at] == '+' || entry[at] == '-' || entry[at] == '.'))))
        ++at;
    return at > 0 && entry.substr(at).starts_with("://") ? at + 3 : 0;
}

} // namespace

std::optional<EntryLocation> ResolveEntry(std::string_view entry, const EntryContext& context,
                                          bool backslashes)
{
    const bool xspf = context.format == PlaylistFormat::kXspf;
    std::string text;
    // For XSPF a broken entity rejects the entry; other formats copy it, and the comma expression
    // yields false.
    if (xspf ? !XmlDecode(entry, &text) : (text.assign(entry), false))
        return std::nullopt;
    EntryLocation location;
    std::string_view rest = text;
    const std::size_t scheme = SchemeLength(text);
    if (scheme > 0) {
        if (!EqualsAsciiNoCase(text.substr(0, scheme), "file://"))
            return std::nullopt;
        rest.remove_prefix(scheme);
        if (StartsWithAsciiNoCase(rest, "localhost/"))
            rest.remove_prefix(9);
        if (!rest.starts_with('/'))
            return std::nullopt;
        location.url = true;
    }
    // Every XSPF location counts as a URL, even a relative one, so it is percent-decoded here and
    // percent-encoded by EntryName.
    location.url = location.url || xspf;
    std::string decoded;
    if (location.url ? !PercentDecode(rest, &decoded) : (decoded.assign(rest), false))
        return std::nullopt;
    // An empty result, or a NUL such as one from "%00", names no file.
    if (decoded.empty() || decoded.find('\0') != std::string::npos)
        return std::nullopt;
    if (decoded.size() >= 2 && IsAsciiLetter(decoded[0]) && decoded[1] == ':')
        return std::nullopt;   // a Windows drive names nothing here
    if (context.latin1)
        decoded = Latin1ToUtf8(decoded);
    if (backslashes)
        for (char& c : decoded)
            c = c == '\\' ? '/' : c;
    // A trailing '/' (a '\' too, with backslashes) names a folder, not a file.
    if (decoded.back() == '/')
        return std::nullopt;
    const std::string joined = decoded.starts_with('/') ? decoded
                                                        : std::string(context.folder) + "/" + decoded;
    location.path = NormalPath(joined);
    // The name's bytes in the entry: after its last separator.
    const std::size_t slash = backslashes ? entry.find_last_of("/\\") : entry.rfind('/');
    location.nameBegin = slash == std::string_view::npos ? 0 : slash + 1;
    return location;
}

std::optional<std::string> EntryName(std::string_view newName, const EntryLocation& location,
                                     const EntryContext& context, bool backslashes)
{
    // A line end or NUL would break the entry's line.
    if (newName.find_first_of(std::string_view("\n\r\0", 3)) != std::string_view::npos ||
        (backslashes && newName.find('\\') != std::string_view::npos))
        return std::nullopt;
    std::string name(newName);
    if (context.latin1) {
        std::optional<std::string> latin = Utf8ToLatin1(newName);
        if (!latin)
            return std::nullopt;
        name = std::move(*latin);
    }
    if (context.format == PlaylistFormat::kCue && name.find('"') != std::string::npos)
        return std::nullopt;
    if (!location.url)
        return name;
    // Letters, digits and these marks stay; every other byte, '/', '%', '&', '<', '>' and quotes
    // included, becomes %HH. So "a b" gives "a%20b", and the Latin-1 byte 0xE9 gives "%E9".
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string encoded;
    for (char ch : name) {
        const auto c = static_cast<unsigned char>(ch);
        if (IsAsciiLetter(ch) || IsDigit(ch) || std::string_view("-._~!$()*+,;=:@").find(ch) !=
                                                        std::string_view::npos) {
            encoded.push_back(ch);
        } else {
            encoded.append({'%', kHex[c >> 4], kHex[c & 15]});
        }
    }
    return encoded;
}

} // namespace pelrin
