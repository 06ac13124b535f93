#pragma once

// Journals that tests write by hand, through the program's own format: every line is made from a
// JournalLine as the writer makes it, and Raw() adds a line no writer would, for a bad journal on
// purpose.

#include "engine/journal/journalformat.h"

#include <sys/stat.h>

#include <fstream>
#include <string>

namespace pelrin::testing {

inline timespec NowTime()
{
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return now;
}

class JournalText {
public:
    // The header of a version 2 journal of a job on top with the folder's identity given: its
    // `rename` records name whole paths, so that a test writes them by hand.
    JournalText(const std::string& top, dev_t topDevice, ino_t topInode, timespec start = NowTime())
        : m_text(JournalHeader(top, topDevice, topInode, start, nullptr, 2))
    {
    }
    // The header of a version 1 journal: no identity, the start a whole second.
    static JournalText Version1(const std::string& top, std::time_t start)
    {
        JournalText text;
        text.Add(Line(JournalLine::Kind::kVersion, [](JournalLine& l) { l.version = 1; }));
        text.Add(Line(JournalLine::Kind::kTop, [&](JournalLine& l) { l.text = top; }));
        return text.Raw(std::string(journalkey::kStart) + " " + JournalTimeText(start));
    }

    JournalText& Add(const JournalLine& line) { return Raw(FormatJournalLine(line)); }
    JournalText& Rename(dev_t device, ino_t inode, const std::string& oldPath,
                        const std::string& newPath)
    {
        return Add(Line(JournalLine::Kind::kRename, [&](JournalLine& l) {
            l.device = device;
            l.inode = inode;
            l.oldPath = oldPath;
            l.newPath = newPath;
        }));
    }
    JournalText& At(std::time_t second)
    {
        return Add(Line(JournalLine::Kind::kAt, [&](JournalLine& l) { l.time.tv_sec = second; }));
    }
    JournalText& Refused() { return Add(Line(JournalLine::Kind::kRefused, [](JournalLine&) {})); }
    // A line as given, which need not be one the program writes.
    JournalText& Raw(const std::string& line)
    {
        m_text += line + "\n";
        return *this;
    }

    const std::string& Text() const { return m_text; }
    std::string& Text() { return m_text; }

    // Writes the journal (and tail after it) to path, mode 0600 as a job makes it.
    void WriteTo(const std::string& path, const std::string& tail = "") const
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << m_text << tail;
        out.close();
        ::chmod(path.c_str(), 0600);
    }

    template <typename Fill>
    static JournalLine Line(JournalLine::Kind kind, Fill fill)
    {
        JournalLine line;
        line.kind = kind;
        fill(line);
        return line;
    }

private:
    JournalText() = default;
    std::string m_text;
};

} // namespace pelrin::testing
