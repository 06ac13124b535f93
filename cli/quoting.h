#pragma once

// How pelrin-cli prints a name on a terminal or into a pipe. A name that holds only printable
// characters of the current locale (LC_CTYPE) and no ' is printed between single quotes as it is;
// any other name in the shell's $'...' quoting, as GNU coreutils does: control bytes, bytes that
// are no character of the locale, ' and \ as escapes. A line thus stays one line, no byte of a
// name reaches the terminal as a control, and a shell reads the name back exactly.

#include <string>
#include <string_view>

namespace pelrin::cli {

// True when name can be printed between single quotes as it is.
bool PrintsAsItIs(std::string_view name);

// Appends name with its quotes: 'name' or $'...'.
void AppendQuoted(std::string* out, std::string_view name);

// name as AppendQuoted gives it.
std::string Quoted(std::string_view name);

// name as it is when it prints as it is, otherwise in the $'...' form: for a name that stands in
// a text of its own.
std::string Shown(std::string_view name);

// text with every character that is not printable as it is (as for a name, but a ' is kept) put
// as its escape: for a message of another part of the program that may hold names.
std::string Printable(std::string_view text);

} // namespace pelrin::cli
