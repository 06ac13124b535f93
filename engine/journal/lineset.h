#pragma once

// A set of a journal's line numbers held as one bit each: the lines an undo keeps for the next
// one, and those a `partly` mark names. A million lines cost 125 KB instead of 8 MB.

#include <cstdint>
#include <vector>

namespace pelrin {

class LineSet {
public:
    // Adds line (from 1); adding it again changes nothing.
    void Add(std::uint64_t line);
    bool Has(std::uint64_t line) const;
    // Adds every line of other.
    void AddAll(const LineSet& other);
    bool Empty() const { return m_count == 0; }
    std::uint64_t Count() const { return m_count; }

    // Calls visit(line) for every line, the highest first.
    template <typename Visit>
    void ForEachHighestFirst(Visit visit) const
    {
        for (std::size_t word = m_words.size(); word-- > 0;) {
            for (std::uint64_t bits = m_words[word]; bits != 0;) {
                const int top = 63 - __builtin_clzll(bits);
                visit(static_cast<std::uint64_t>(word) * 64 + static_cast<std::uint64_t>(top));
                bits &= ~(std::uint64_t{1} << top);
            }
        }
    }

private:
    std::vector<std::uint64_t> m_words;   // bit n stands for line n
    std::uint64_t m_count = 0;
};

} // namespace pelrin
