#include "util/gstring5.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace pelrin {

namespace {

// The blanks that ltrim and rtrim remove. A carriage return is not one of them.
bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n';
}

} // namespace

int sindex(const char* st1, const char* st2)
{
    // A plain scan from the left. A failed partial match resumes at the next index, so an
    // overlapping later occurrence ("ab" in "aab") is still found. An empty pattern never matches,
    // because no character of st1 inside the walk is the terminator.
    for (int i = 0; st1[i] != '\0'; ++i) {
        if (st1[i] != st2[0])
            continue;
        for (int k = 0; st1[i + k] == st2[k]; ++k) {
            if (st2[k + 1] == '\0')
                return i - 1;
        }
    }
    return -1;
}

void ltrim(const char* st1, char* st2)
{
    while (IsBlank(*st1))
        ++st1;
    std::strcpy(st2, st1);
}

void rtrim(const char* st1, char* st2)
{
    std::strcpy(st2, st1);
    std::size_t n = std::strlen(st2);
    while (n > 0 && IsBlank(st2[n - 1]))
        --n;
    st2[n] = '\0';
}

void cv_case(char* cstr, int way)
{
    if (way != 'L' && way != 'U') {
        std::fputs("\nError in 'way' not L or U in call to cv_case\n", stdout);
        return;
    }
    // Only the ASCII letters change; every other byte, those above 127 included, stays as it is.
    for (char* p = cstr; *p != '\0'; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (way == 'L' && c >= 'A' && c <= 'Z')
            *p = static_cast<char>(c + 32);
        else if (way == 'U' && c >= 'a' && c <= 'z')
            *p = static_cast<char>(c - 32);
    }
}

void reverse(const char* st1, char* st2)
{
    const std::size_t n = std::strlen(st1);
    for (std::size_t i = 0; i < n; ++i)
        st2[i] = st1[n - 1 - i];
    st2[n] = '\0';
}

void before(const char* st1, char* nstr, const char* st2)
{
    const int r = sindex(st1, st2);
    std::strcpy(nstr, st1);
    if (r != -1)
        nstr[r + 1] = '\0';
}

void after(const char* whole, char* result, const char* find)
{
    // The tail is copied straight into the caller's buffer, which has room for the whole source, so
    // a tail of any length fits; an empty find is found at index 0 and gives the whole source.
    const char* hit = std::strstr(whole, find);
    if (hit == nullptr) {
        result[0] = '\0';
        return;
    }
    std::strcpy(result, hit + std::strlen(find));
}

int ssearch(const char* st1, const char* st2)
{
    const std::size_t n = std::strcspn(st1, st2);
    return st1[n] != '\0' ? static_cast<int>(n) : -1;
}

int sverify(const char* st1, const char* st2)
{
    const std::size_t n = std::strspn(st1, st2);
    return st1[n] != '\0' ? static_cast<int>(n) : -1;
}

void pfix(const char* str, char* nstr, const char* fix)
{
    std::strcpy(nstr, fix);
    std::strcat(nstr, str);
}

void sfix(const char* str, char* nstr, const char* fix)
{
    std::strcpy(nstr, str);
    std::strcat(nstr, fix);
}

void substr(const char* s1, int bn, int en, char* s2)
{
    // Positions outside the string are clamped, so no call reads past the source's terminator; the
    // destination still needs room for en - bn + 2 characters as before.
    const long long len = static_cast<long long>(std::strlen(s1));
    const long long first = std::max<long long>(bn, 1);
    const long long last = std::min<long long>(en, len);
    if (last < first) {
        s2[0] = '\0';
        return;
    }
    const std::size_t count = static_cast<std::size_t>(last - first + 1);
    std::memcpy(s2, s1 + (first - 1), count);
    s2[count] = '\0';
}

} // namespace pelrin
