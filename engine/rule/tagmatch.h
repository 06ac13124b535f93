#pragma once

// A song's title and artist compared with a file name the way people tag and rippers write names:
// letter case ignored, the characters that file systems and rippers replace ('/', '\', ':', '*',
// '?', '"', '<', '>', '|') equal to '_', '-', " -", a space or nothing, runs of spaces equal to one
// (and a space to '_', as scene releases write it),
// a trailing "(feat. ...)", "[...]", "(... Remix)" or " - Remastered ..." of the tag optional, an
// artist tag of several artists ("A feat. B", "A & B", "A, B", "A; B") beginning with its first,
// and numbers compared whole ("9" does not begin "99 Luftballons").

#include <cstddef>
#include <string_view>
#include <vector>

namespace pelrin {

// Where text ends in name when name, from at, begins with text in the folded form; npos when it
// does not. A text that begins with a digit must not start inside a number of the name, and one
// that ends with a digit must not run on into a digit of the name.
std::size_t FoldedMatchEnd(std::string_view name, std::size_t at, std::string_view text);

// The forms of a title a file name may carry, longest first: the whole title, then the title
// without its trailing "(feat. ...)", "[...]", "(... Remix)", " - Remastered ...", one by one.
std::vector<std::string_view> TitleForms(std::string_view title);

// The forms of an artist tag: the whole tag, then its first artist when it names several.
std::vector<std::string_view> ArtistForms(std::string_view artist);

// The end of the longest of forms that name begins with at at, or npos.
std::size_t FormsMatchEnd(std::string_view name, std::size_t at, const std::vector<std::string_view>& forms);

} // namespace pelrin
