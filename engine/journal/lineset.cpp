// The set of line numbers, one bit each.

#include "engine/journal/lineset.h"

namespace pelrin {

void LineSet::Add(std::uint64_t line)
{
    const std::size_t word = static_cast<std::size_t>(line / 64);
    if (word >= m_words.size())
        m_words.resize(word + 1 + word / 2);
    const std::uint64_t bit = std::uint64_t{1} << (line % 64);
    // Only a clear bit raises m_count, so adding a line twice counts it once.
    if ((m_words[word] & bit) == 0) {
        m_words[word] |= bit;
        ++m_count;
    }
}

bool LineSet::Has(std::uint64_t line) const
{
    const std::size_t word = static_cast<std::size_t>(line / 64);
    // A line beyond the stored words is absent; Has never grows the set.
    return word < m_words.size() && (m_words[word] & (std::uint64_t{1} << (line % 64))) != 0;
}

void LineSet::AddAll(const LineSet& other)
{
    if (m_words.size() < other.m_words.size())
        m_words.resize(other.m_words.size(), 0);
    // Recounts every word after the OR, since lines in both sets would otherwise be counted twice.
    m_count = 0;
    for (std::size_t i = 0; i < m_words.size(); ++i) {
        if (i < other.m_words.size())
            m_words[i] |= other.m_words[i];
        m_count += static_cast<std::uint64_t>(__builtin_popcountll(m_words[i]));
    }
}

} // namespace pelrin
