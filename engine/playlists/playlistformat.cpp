/*
 * Recognises playlist formats by extension, checks that a file's bytes are text, and finds the
 * byte spans of its entries. M3U takes each non-comment line whole, PLS the value after "FileN=",
 * a cue sheet the operand of FILE, quoted or not, and XSPF the text between location tags. The
 * line-based finders go through ForEachLine, which leaves out a leading byte-order mark and each
 * line's final CR.
 */
#include "engine/playlists/playlistformat.h"

#include "util/asciicase.h"

#include <cstring>

namespace pelrin {

std::optional<PlaylistFormat> PlaylistFormatOf(std::string_view name)
{
    // The last dot decides, so "a.b.m3u" is kM3u and ".m3u" is kM3u too. A name with no dot has no
    // format.
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos)
        return std::nullopt;
    const std::string_view ext = name.substr(dot + 1);
    if (EqualsAsciiNoCase(ext, "m3u"))
        return PlaylistFormat::kM3u;
    if (EqualsAsciiNoCase(ext, "m3u8"))
        return PlaylistFormat::kM3u8;
    if (EqualsAsciiNoCase(ext, "pls"))
        return PlaylistFormat::kPls;
    if (EqualsAsciiNoCase(ext, "xspf"))
        return PlaylistFormat::kXspf;
    if (EqualsAsciiNoCase(ext, "cue"))
        return PlaylistFormat::kCue;
    return std::nullopt;
}

TextProblem CheckPlaylistText(std::string_view content)
{
    if (content.find('\0') != std::string_view::npos)
        return TextProblem::kNulByte;
    std::size_t start = 0;
    // Using <= also measures a last line with no '\n'. A line of exactly kMaxPlaylistLine bytes
    // passes, and any CR counts toward the length.
    while (start <= content.size()) {
        std::size_t end = content.find('\n', start);
        if (end == std::string_view::npos)
            end = content.size();
        if (end - start > kMaxPlaylistLine)
            return TextProblem::kLongLine;
        start = end + 1;
    }
    return TextProblem::kNone;
}

const char* TextProblemReason(TextProblem problem)
{
    switch (problem) {
    case TextProblem::kNulByte: return "it is not text: it holds a NUL byte";
    case TextProblem::kLongLine: return "it is not text: a line is longer than 64 KiB";
    case TextProblem::kNone: break;
    }
    return "";
}

namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Calls take(begin, end) for each line of content, without its CR and LF, the byte-order mark
// left out of the first.
template <typename Take>
void ForEachLine(std::string_view content, Take take)
{
    // Here the loop uses <, so a trailing '\n' adds no empty line.
    std::size_t start = content.starts_with(kBom) ? kBom.size() : 0;
    while (start < content.size()) {
        std::size_t end = content.find('\n', start);
        const std::size_t next = end == std::string_view::npos ? content.size() : end + 1;
        if (end == std::string_view::npos)
            end = content.size();
        // Only one CR right before the LF is dropped; a CR elsewhere stays in the line.
        if (end > start && content[end - 1] == '\r')
            --end;
        take(start, end);
        start = next;
    }
}

void M3uEntries(std::string_view content, std::vector<EntrySpan>* entries)
{
    ForEachLine(content, [&](std::size_t begin, std::size_t end) {
        // Empty lines and lines whose first byte is '#' are skipped. Leading blanks stay part of
        // an entry.
        if (begin < end && content[begin] != '#')
            entries->push_back({begin, end});
    });
}

// "File12=location", the key in any case.
void PlsEntries(std::string_view content, std::vector<EntrySpan>* entries)
{
    ForEachLine(content, [&](std::size_t begin, std::size_t end) {
        const std::string_view line = content.substr(begin, end - begin);
        if (!StartsWithAsciiNoCase(line, "file"))
            return;
        // For "File12=a.mp3", the digits are at 4 and 5, '=' is at 6, and the entry starts at 7.
        // "File=x" and "File1=" give no entry.
        std::size_t at = 4;
        while (at < line.size() && line[at] >= '0' && line[at] <= '9')
            ++at;
        if (at == 4 || at >= line.size() || line[at] != '=' || at + 1 == line.size())
            return;
        entries->push_back({begin + at + 1, end});
    });
}

// FILE "location" TYPE, or FILE location TYPE without quotes.
void CueEntries(std::string_view content, std::vector<EntrySpan>* entries)
{
    ForEachLine(content, [&](std::size_t begin, std::size_t end) {
        std::size_t at = begin;
        while (at < end && IsBlank(content[at]))
            ++at;
        // "FILE" must be followed by a blank, and the check at + 4 >= end rejects a line that ends
        // right there.
        if (!StartsWithAsciiNoCase(content.substr(at, end - at), "file") || at + 4 >= end ||
            !IsBlank(content[at + 4]))
            return;
        at += 4;
        while (at < end && IsBlank(content[at]))
            ++at;
        if (at < end && content[at] == '"') {
            // The search is cut at the line's end. An unclosed quote or "" gives no entry, and the
            // TYPE after the closing quote is not part of the span.
            const std::size_t close = content.substr(0, end).find('"', at + 1);
            if (close != std::string_view::npos && close > at + 1)
                entries->push_back({at + 1, close});
            return;
        }
        // Without quotes the location ends at the first blank, so only a name without spaces is
        // found whole.
        std::size_t stop = at;
        while (stop < end && !IsBlank(content[stop]))
            ++stop;
        if (stop > at)
            entries->push_back({at, stop});
    });
}

void XspfEntries(std::string_view content, std::vector<EntrySpan>* entries)
{
    constexpr std::string_view kOpen = "<location>";
    constexpr std::string_view kClose = "</location>";
    // The text is scanned as plain bytes, not parsed: only an exact lowercase "<location>" with no
    // attributes opens an entry. An empty location is skipped, and an unclosed one ends the
    // search.
    std::size_t at = content.find(kOpen);
    while (at != std::string_view::npos) {
        const std::size_t begin = at + kOpen.size();
        const std::size_t end = content.find(kClose, begin);
        if (end == std::string_view::npos)
            return;
        if (end > begin)
            entries->push_back({begin, end});
        at = content.find(kOpen, end + kClose.size());
    }
}

} // namespace

std::vector<EntrySpan> FindEntries(PlaylistFormat format, std::string_view content)
{
    std::vector<EntrySpan> entries;
    switch (format) {
    case PlaylistFormat::kM3u:
    case PlaylistFormat::kM3u8: M3uEntries(content, &entries); break;
    case PlaylistFormat::kPls: PlsEntries(content, &entries); break;
    case PlaylistFormat::kCue: CueEntries(content, &entries); break;
    case PlaylistFormat::kXspf: XspfEntries(content, &entries); break;
    }
    return entries;
}

} // namespace pelrin
