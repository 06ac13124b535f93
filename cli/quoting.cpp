#include "cli/quoting.h"

#include <cwchar>
#include <cwctype>

namespace pelrin::cli {

namespace {

// Calls each(start, length, printable) for every character of name as the locale reads it; a
// byte that begins no character of the locale is a character of its own, not printable.
template <typename Each>
void ForEachCharacter(std::string_view name, Each each)
{
    std::mbstate_t state{};
    std::size_t at = 0;
    while (at < name.size()) {
        wchar_t wc = 0;
        const std::size_t n = std::mbrtowc(&wc, name.data() + at, name.size() - at, &state);
        if (n == 0 || n == static_cast<std::size_t>(-1) || n == static_cast<std::size_t>(-2)) {
            // An invalid or cut-off sequence (or a NUL): one byte, and the state starts afresh.
            each(at, 1, false);
            state = std::mbstate_t{};
            ++at;
            continue;
        }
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
