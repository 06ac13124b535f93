#pragma once

// One line of a journal, understood and checked on its own: the reading side of the format in
// docs/journal.md. Both passes of the undo (the checking pass from the start, the undo pass from
// the end) read lines with ParseJournalLine.

#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

namespace pelrin {

// The longest line a reader takes: a record of two names at any depth fits many times over; a
// file that is not a journal (one endless line) is refused at this length.
inline constexpr std::size_t kMaxJournalLine = 1 << 20;

struct JournalLine {
    enum class Kind { kVersion, kTop, kTopId, kStart, kAt, kRename, kRefused, kKeep, kPartly, kUndone };
    Kind kind = Kind::kVersion;
    int version = 0;                 // kVersion
    std::string text;                // kTop: the folder
    dev_t device = 0;                // kTopId, kRename
    ino_t inode = 0;                 // kTopId, kRename
    timespec time{};                 // kStart, kAt (seconds only), kPartly, kUndone
    std::string oldPath;             // kRename
    std::string newPath;             // kRename
    std::uint64_t number = 0;        // kKeep: a line number; kPartly: how many keep lines
};

// Understands line (without its '\n'). False with *why when it is not a line of a journal.
bool ParseJournalLine(std::string_view line, JournalLine* out, std::string* why);

// Checks that a rename record names one file in one folder under top: OLD and NEW absolute, in
// the same folder, that folder top itself or below it through plain names (no "", "." or ".."),
// both last names plain, no NUL anywhere. False with *why otherwise.
bool CheckRecordPaths(const std::string& top, const std::string& oldPath,
                      const std::string& newPath, std::string* why);

// "2026-12-12T17:15:02Z" or with a fraction of up to nine digits, UTC.
bool ParseJournalTime(std::string_view text, timespec* out);
// UTC to the second, as the marks write it.
std::string JournalTimeText(std::time_t t);

} // namespace pelrin
