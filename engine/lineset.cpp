// The set of line numbers, one bit each.

#include "engine/lineset.h"

namespace pelrin {

// Keeps line numbers as bits in a growing vector of 64-bit words; m_count counts the distinct
// lines added.
void LineSet::Add(std::uint64_t line)
{
    const std::size_t word = static_cast<std::size_t>(line / 64);
    if (word >= m_words.size())
        m_words.resize(word + 1 + word / 2);
    const std::uint64_t bit = std::uint64_t{1} << (line % 64);
    if ((m_words[word] & bit) == 0) {
        m_words[word] |= bit;
        ++m_count;
    }
}

bool LineSet::Has(std::uint64_t line) const
{
    const std::size_t word = static_cast<std::size_t>(line / 64);
    return word < m_words.size() && (m_words[word] & (std::uint64_t{1} << (line % 64))) != 0;
}

} // namespace pelrin
