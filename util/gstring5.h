#pragma once

// gstring5: a small library of routines on NUL-terminated 8-bit strings. Every routine reads its
// sources and writes its result into a buffer that the caller supplies; none allocates memory or
// keeps state. Characters are compared byte for byte, without locale.
//
// Argument order: source first, destination after it, pattern/set/prefix/suffix last; substr takes
// its two positions between source and destination. A destination never overlaps a source and must
// have room for its result and terminator: strlen(source) + 1 for ltrim, rtrim, reverse, before and
// after; strlen(str) + strlen(fix) + 1 for pfix and sfix; en - bn + 2 for substr.

namespace pelrin {

// Index at which the first occurrence of st2 in st1 begins, minus one. -1 when st2 does not occur
// or is empty; an occurrence at index 0 also gives -1 (callers have always relied on this).
int sindex(const char* st1, const char* st2);

// st2 becomes st1 without its leading blanks (space, tab, line feed).
void ltrim(const char* st1, char* st2);

// st2 becomes st1 without its trailing blanks (space, tab, line feed).
void rtrim(const char* st1, char* st2);

// way 'L': letters A-Z in cstr become lower case; way 'U': a-z become upper case; both in place.
// Any other way writes an error line to standard output and leaves cstr as it was.
void cv_case(char* cstr, int way);

// st2 becomes st1 in reverse order.
void reverse(const char* st1, char* st2);

// nstr becomes the part of st1 in front of the first occurrence of st2; the whole of st1 when
// sindex(st1, st2) is -1 (which includes an occurrence at index 0).
void before(const char* st1, char* nstr, const char* st2);

// result becomes the part of whole behind the first occurrence of find; empty when find does not
// occur; the whole of whole when find is empty.
void after(const char* whole, char* result, const char* find);

// 0-based index of the first character of st1 that occurs in the set st2; -1 when there is none.
int ssearch(const char* st1, const char* st2);

// 0-based index of the first character of st1 that does not occur in the set st2; -1 when there is
// none.
int sverify(const char* st1, const char* st2);

// nstr becomes fix followed by str.
void pfix(const char* str, char* nstr, const char* fix);

// nstr becomes str followed by fix.
void sfix(const char* str, char* nstr, const char* fix);

// s2 becomes the characters of s1 at positions bn to en, counted from 1, both included; empty when
// en < bn. Positions outside 1..strlen(s1) are clamped to that range.
void substr(const char* s1, int bn, int en, char* s2);

} // namespace pelrin
