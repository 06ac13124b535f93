/*
 * Formats and sets the two status texts of a job or an undo, throttled: Show does nothing without
 * a status box or when neither count changed since the last show, and, unless forced, within 100
 * ms of the last timed show.
 */
#include "engine/job/statuscounts.h"

#include <charconv>

namespace pelrin {

namespace {

// text = prefix followed by value, reusing text's storage.
void FormatCount(std::string* text, const char* prefix, int value)
{
    // Sixteen chars hold any int (at most 11, as in -2147483648), so to_chars always has room
    // here.
    char digits[16];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    text->assign(prefix);
    text->append(digits, result.ptr);
}

} // namespace

void StatusCounts::Show(bool force)
{
    if (!m_state.SBox[0] && !m_state.SBox[1])
        return;
    // The shown counts start at -1, so a first show with counts of 0 still passes.
    if (m_state.nexamined == m_shownExamined && m_state.nrenamed == m_shownRenamed)
        return;
    if (!force) {
        const auto now = std::chrono::steady_clock::now();
        if (now < m_next)
            return;
        m_next = now + std::chrono::milliseconds(100);
    }
    m_shownExamined = m_state.nexamined;
    m_shownRenamed = m_state.nrenamed;
    if (m_state.SBox[0]) {
        FormatCount(&m_text1, m_labels.examined, m_state.nexamined);
        m_state.SBox[0]->SetText(m_text1);
    }
    if (m_state.SBox[1]) {
        FormatCount(&m_text2, m_labels.renamed, m_state.nrenamed);
        m_state.SBox[1]->SetText(m_text2);
    }
}

} // namespace pelrin
