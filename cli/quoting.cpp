#include "cli/quoting.h"

#include <array>
#include <cwchar>
#include <cwctype>

namespace pelrin::cli {

namespace {

// True when the locale reads every byte of printable ASCII (space to '~') as that character and
// as printable, as every locale of a Debian system does. Asked once: the program sets its locale
// at start and every locale it may set reads ASCII alike.
bool AsciiIsPlain()
{
    static const bool plain = [] {
        for (int c = 0x20; c < 0x7f; ++c) {
            const char byte = static_cast<char>(c);
            std::mbstate_t state{};
            wchar_t wc = 0;
            if (std::mbrtowc(&wc, &byte, 1, &state) != 1 || wc != static_cast<wchar_t>(c) ||
                std::iswprint(static_cast<wint_t>(wc)) == 0)
                return false;
        }
        return true;
    }();
    return plain;
}

bool IsPlainAscii(unsigned char c)
{
    return c >= 0x20 && c < 0x7f;
}

// The bytes that print as themselves where ASCII is plain, the quote excepted.
constexpr std::array<bool, 256> kPlainByte = [] {
    std::array<bool, 256> table{};
    for (int c = 0x20; c < 0x7f; ++c)
        table[static_cast<std::size_t>(c)] = c != '\'';
    return table;
}();

// Calls each(start, length, printable) for every character of name as the locale reads it; a
// byte that begins no character of the locale is a character of its own, not printable.
// Printable ASCII is taken as it is without asking the locale: most names are ASCII, and the
// locale's conversion would be the larger part of a job's own work.
template <typename Each>
void ForEachCharacter(std::string_view name, Each each)
{
    const bool asciiPlain = AsciiIsPlain();
    std::mbstate_t state{};
    bool initial = true;  // the state is between characters (asked after each conversion)
    std::size_t at = 0;
    while (at < name.size()) {
        if (asciiPlain && initial && IsPlainAscii(static_cast<unsigned char>(name[at]))) {
            each(at, 1, true);
            ++at;
            continue;
        }
        wchar_t wc = 0;
        const std::size_t n = std::mbrtowc(&wc, name.data() + at, name.size() - at, &state);
        if (n == 0 || n == static_cast<std::size_t>(-1) || n == static_cast<std::size_t>(-2)) {
            // An invalid or cut-off sequence (or a NUL): one byte, and the state starts afresh.
            each(at, 1, false);
            state = std::mbstate_t{};
            initial = true;
            ++at;
            continue;
        }
        initial = std::mbsinit(&state) != 0;
        each(at, n, std::iswprint(static_cast<wint_t>(wc)) != 0);
        at += n;
    }
}

void AppendEscaped(std::string* out, unsigned char c)
{
    switch (c) {
    case '\a': out->append("\\a"); return;
    case '\b': out->append("\\b"); return;
    case '\t': out->append("\\t"); return;
    case '\n': out->append("\\n"); return;
    case '\v': out->append("\\v"); return;
    case '\f': out->append("\\f"); return;
    case '\r': out->append("\\r"); return;
    default: break;
    }
    // Three octal digits always: a digit after the escape can't be taken into it.
    const char digits[] = {'\\', static_cast<char>('0' + (c >> 6)),
                           static_cast<char>('0' + ((c >> 3) & 7)), static_cast<char>('0' + (c & 7))};
    out->append(digits, sizeof digits);
}

} // namespace

bool PrintsAsItIs(std::string_view name)
{
    if (AsciiIsPlain()) {
        std::size_t at = 0;
        while (at < name.size() && kPlainByte[static_cast<unsigned char>(name[at])])
            ++at;
        if (at == name.size())
            return true;
        if (name[at] == '\'')
            return false;
    }
    bool plain = true;
    ForEachCharacter(name, [&](std::size_t start, std::size_t, bool printable) {
        if (!printable || name[start] == '\'')
            plain = false;
    });
    return plain;
}

void AppendQuoted(std::string* out, std::string_view name)
{
    if (PrintsAsItIs(name)) {
        out->append("'").append(name).append("'");
        return;
    }
    out->append("$'");
    ForEachCharacter(name, [&](std::size_t start, std::size_t length, bool printable) {
        const char c = name[start];
        if (!printable) {
            for (std::size_t i = 0; i < length; ++i)
                AppendEscaped(out, static_cast<unsigned char>(name[start + i]));
        } else if (c == '\'' || c == '\\') {
            out->push_back('\\');
            out->push_back(c);
        } else {
            out->append(name.substr(start, length));
        }
    });
    out->push_back('\'');
}

std::string Printable(std::string_view text)
{
    std::string out;
    ForEachCharacter(text, [&](std::size_t start, std::size_t length, bool printable) {
        if (printable) {
            out.append(text.substr(start, length));
            return;
        }
        for (std::size_t i = 0; i < length; ++i)
            AppendEscaped(&out, static_cast<unsigned char>(text[start + i]));
    });
    return out;
}

std::string Quoted(std::string_view name)
{
    std::string out;
    AppendQuoted(&out, name);
    return out;
}

std::string Shown(std::string_view name)
{
    return PrintsAsItIs(name) ? std::string(name) : Quoted(name);
}

} // namespace pelrin::cli
