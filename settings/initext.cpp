#include "settings/initext.h"

#include "util/asciicase.h"

#include <vector>

namespace pelrin {

namespace {

constexpr std::string_view kBlanks = " \t";
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

std::string_view Trim(std::string_view s)
{
    const std::size_t first = s.find_first_not_of(kBlanks);
    if (first == std::string_view::npos)
        return {};
    const std::size_t last = s.find_last_not_of(kBlanks);
    return s.substr(first, last - first + 1);
}

enum class LineKind { kOther, kSection, kKey };

// One line of the file, as byte offsets into the text.
struct IniLine {
    std::size_t begin = 0;        // first byte of the line
    std::size_t end = 0;          // end of its content, before the line ending
    std::size_t next = 0;         // first byte of the next line (end plus the line ending)
    LineKind kind = LineKind::kOther;
    std::string_view name;        // section name or key, blanks removed
    std::size_t valueBegin = 0;   // key lines: first byte of the value (blanks after '=' skipped)
};

bool IsComment(std::string_view trimmed)
{
    return !trimmed.empty() && (trimmed.front() == ';' || trimmed.front() == '#');
}

// Classifies one line. A section line is '[' name ']' (anything after the ']' is ignored); a key
// line is key '=' value; blank lines, comments (';' or '#') and anything else are kOther.
void Classify(std::string_view text, IniLine& line)
{
    std::string_view content = text.substr(line.begin, line.end - line.begin);
    std::size_t skipped = 0;
    if (line.begin == 0 && content.starts_with(kUtf8Bom)) {
        content.remove_prefix(kUtf8Bom.size());
        skipped = kUtf8Bom.size();
    }
    const std::string_view trimmed = Trim(content);
    if (trimmed.empty() || IsComment(trimmed))
        return;
    if (trimmed.front() == '[') {
        const std::size_t close = trimmed.find(']');
        if (close == std::string_view::npos)
            return;
        line.kind = LineKind::kSection;
        line.name = Trim(trimmed.substr(1, close - 1));
        return;
    }
    const std::size_t eq = content.find('=');
    if (eq == std::string_view::npos)
        return;
    line.kind = LineKind::kKey;
    line.name = Trim(content.substr(0, eq));
    std::size_t value = eq + 1;
    while (value < content.size() && kBlanks.find(content[value]) != std::string_view::npos)
        ++value;
    line.valueBegin = line.begin + skipped + value;
}

// Splits the text into lines. A line ends with LF, CRLF or a carriage return alone (the old Mac
// ending); a carriage return right before a line feed belongs to the CRLF ending. The last line
// may lack a line ending.
std::vector<IniLine> SplitLines(std::string_view text)
{
    std::vector<IniLine> lines;
    std::size_t pos = 0;
    while (pos < text.size()) {
        IniLine line;
        line.begin = pos;
        const std::size_t brk = text.find_first_of("\r\n", pos);
        if (brk == std::string_view::npos) {
            line.end = line.next = text.size();
        } else {
            line.end = brk;
            const bool crlf = text[brk] == '\r' && brk + 1 < text.size() && text[brk + 1] == '\n';
            line.next = brk + (crlf ? 2 : 1);
        }
        Classify(text, line);
        lines.push_back(line);
        pos = line.next;
    }
    return lines;
}

// Lines [first, last) of one section: `first` is its section line.
struct SectionRange {
    std::size_t first = 0;
    std::size_t last = 0;
};

std::optional<SectionRange> FindSection(const std::vector<IniLine>& lines, std::string_view section)
{
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].kind != LineKind::kSection || !EqualsAsciiNoCase(lines[i].name, section))
            continue;
        std::size_t last = i + 1;
        while (last < lines.size() && lines[last].kind != LineKind::kSection)
            ++last;
        return SectionRange{i, last};
    }
    return std::nullopt;
}

std::optional<std::size_t> FindKey(const std::vector<IniLine>& lines, SectionRange range,
                                   std::string_view key)
{
    for (std::size_t i = range.first + 1; i < range.last; ++i) {
        if (lines[i].kind == LineKind::kKey && EqualsAsciiNoCase(lines[i].name, key))
            return i;
    }
    return std::nullopt;
}

// The line ending that the file already uses, that of its first line: LF, CRLF or CR alone; LF for
// a file without any line ending.
std::string_view LineEnding(std::string_view text)
{
    const std::size_t brk = text.find_first_of("\r\n");
    if (brk == std::string_view::npos || text[brk] == '\n')
        return "\n";
    return brk + 1 < text.size() && text[brk + 1] == '\n' ? "\r\n" : "\r";
}

bool HasLineBreakOrNul(std::string_view s)
{
    return s.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

// What has to follow a line so that a new line can come after it: nothing when it has a line
// ending of its own, a whole line ending when it has none (the last line of a file without a final
// line ending). A carriage return alone in a file whose lines end in LF or CRLF gets the LF after
// it, so that readers that know only LF endings also see the new line as a line of its own (the
// common case is a CRLF ending cut short at the end of the file).
std::string_view MissingLineEnding(std::string_view text, const IniLine& line, std::string_view eol)
{
    const std::string_view ending = text.substr(line.end, line.next - line.end);
    if (ending.empty())
        return eol;
    return ending == "\r" && eol != "\r" ? "\n" : "";
}

// A line's content without its line ending and without blanks at either end.
std::string_view TrimmedContent(std::string_view text, const IniLine& line)
{
    return Trim(text.substr(line.begin, line.end - line.begin));
}

// A name that, written into a line, reads back as the same name.
bool IsStorableName(std::string_view name)
{
    return !name.empty() && !HasLineBreakOrNul(name) && Trim(name) == name;
}

} // namespace

bool IsStorableEntry(std::string_view section, std::string_view key, std::string_view value)
{
    if (!IsStorableName(section) || section.find(']') != std::string_view::npos)
        return false;
    if (!IsStorableName(key) || key.find('=') != std::string_view::npos)
        return false;
    if (key.front() == '[' || key.front() == ';' || key.front() == '#')
        return false;
    return !HasLineBreakOrNul(value);
}

std::optional<std::string> FindProfileValue(std::string_view text, std::string_view section,
                                            std::string_view key)
{
    const std::vector<IniLine> lines = SplitLines(text);
    const std::optional<SectionRange> range = FindSection(lines, section);
    if (!range)
        return std::nullopt;
    const std::optional<std::size_t> found = FindKey(lines, *range, key);
    if (!found)
        return std::nullopt;
    const IniLine& line = lines[*found];
    std::string_view value = Trim(text.substr(line.valueBegin, line.end - line.valueBegin));
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    return std::string(value);
}

std::optional<std::string> SetProfileValue(std::string_view text, std::string_view section,
                                           std::string_view key, std::string_view value)
{
    if (!IsStorableEntry(section, key, value))
        return std::nullopt;
    const std::vector<IniLine> lines = SplitLines(text);
    const std::string_view eol = LineEnding(text);
    const std::string keyLine = std::string(key) + "=" + std::string(value);

    const std::optional<SectionRange> range = FindSection(lines, section);
    if (!range) {
        // A new section at the end of the file, after a blank line when the file has content.
        std::string out(text);
        if (!lines.empty()) {
            out += MissingLineEnding(text, lines.back(), eol);
            if (!TrimmedContent(text, lines.back()).empty())
                out += eol;
        }
        out += "[" + std::string(section) + "]";
        out += eol;
        out += keyLine;
        out += eol;
        return out;
    }

    if (const std::optional<std::size_t> found = FindKey(lines, *range, key)) {
        // Only the value changes; the key's spelling, the blanks around '=' and the line ending
        // stay as they were.
        const IniLine& line = lines[*found];
        std::string out(text.substr(0, line.valueBegin));
        out += value;
        out += text.substr(line.end);
        return out;
    }

    // A new key at the end of the section: after its last line that is not blank or a comment,
    // so that blank lines and the comments in front of the next section stay in front of it.
    std::size_t after = range->first;
    for (std::size_t i = range->first + 1; i < range->last; ++i) {
        const std::string_view content = TrimmedContent(text, lines[i]);
        if (!content.empty() && !IsComment(content))
            after = i;
    }
    const IniLine& anchor = lines[after];
    std::string out(text.substr(0, anchor.next));
    out += MissingLineEnding(text, anchor, eol);
    out += keyLine;
    out += eol;
    out += text.substr(anchor.next);
    return out;
}

} // namespace pelrin
