#pragma once

// The journal's format in one place: the versions and what each implies, the keyword of every
// line, the one escaping of names, the time texts, and a line written from and read into one
// struct. The writer (engine/journal.cpp), the reader (engine/journalreader.cpp) and the undo's
// marks are built on it; docs/journal.md describes the format for people.

#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

namespace pelrin {

// ---- Versions ----

// The version a job writes, and the oldest one still read.
inline constexpr int kJournalVersion = 2;
inline constexpr int kOldestJournalVersion = 1;
// The version a job writes on a file system whose inode numbers change at a mount: the top
// folder's volume (`topvol`) and each renamed file's size and modification time. Readers that
// know only versions 1 and 2 refuse it whole.
inline constexpr int kJournalVolumeVersion = 3;

bool JournalVersionReadable(int version);
// Version 2 records the top folder's identity (`topid`), the rename times (`at`) and the start
// to the nanosecond; version 1 has none of these, and its start is a whole second.
bool JournalVersionHasTopId(int version);
bool JournalVersionStartIsExact(int version);
// Version 3 names the top folder's volume and gives every rename the file's size and
// modification time, which the undo checks in place of the device and inode.
bool JournalVersionHasVolume(int version);

// ---- Keywords ----

namespace journalkey {
inline constexpr std::string_view kVersion = "pelrin-journal";
inline constexpr std::string_view kTop = "top";
inline constexpr std::string_view kTopId = "topid";
inline constexpr std::string_view kTopVolume = "topvol";
inline constexpr std::string_view kStart = "start";
inline constexpr std::string_view kAt = "at";
inline constexpr std::string_view kRename = "rename";
inline constexpr std::string_view kRefused = "refused";
inline constexpr std::string_view kLost = "lost";
inline constexpr std::string_view kKeep = "keep";
inline constexpr std::string_view kPartly = "partly";
inline constexpr std::string_view kUndone = "undone";
} // namespace journalkey

// The file names of journals, and of one being made.
inline constexpr std::string_view kJournalSuffix = ".journal";
inline constexpr std::string_view kJournalTempSuffix = ".tmp";

// The longest line a reader takes: a record of two names at any depth fits many times over; a
// file that is not a journal (one endless line) is refused at this length.
inline constexpr std::size_t kMaxJournalLine = 1 << 20;

// ---- Fields ----

// Printable ASCII from '!' to '~' stands for itself except the backslash and the two quotes;
// every other byte is \xHH with lower-case hex digits; an empty field is "". So any byte sequence
// comes back exactly and a field never holds a space or a line end.
void AppendEscaped(std::string* out, std::string_view bytes);
// The same into room of at least MostEscaped(bytes.size()) bytes; returns the end.
char* PutEscaped(char* to, std::string_view bytes);
constexpr std::size_t MostEscaped(std::size_t size) { return 4 * size + 2; }
// The reverse; false for a field no writer makes.
bool Unescape(std::string_view field, std::string* out);

// "2026-12-12T17:15:02.123456789Z", the start as a job writes it.
std::string JournalTimeNanoseconds(const timespec& t);
// "2026-12-12T17:15:02Z", UTC to the second, as the marks write it.
std::string JournalTimeText(std::time_t t);
// Either of the above (a fraction of one to nine digits), UTC.
bool ParseJournalTime(std::string_view text, timespec* out);

// ---- Lines ----

// A file as a version 3 record knows it: its size and its modification time in nanoseconds since
// 1970 (0 for a time before).
struct FileStamp {
    std::uint64_t size = 0;
    std::uint64_t modified = 0;
    bool operator==(const FileStamp&) const = default;
};
FileStamp StampOf(off_t size, const timespec& modified);

struct JournalLine {
    enum class Kind { kVersion, kTop, kTopId, kTopVolume, kStart, kAt, kRename, kRefused, kLost,
                      kKeep, kPartly, kUndone };
    Kind kind = Kind::kVersion;
    int version = 0;                 // kVersion
    std::string text;                // kTop: the folder
    dev_t device = 0;                // kTopId, kRename
    ino_t inode = 0;                 // kTopId, kRename
    timespec time{};                 // kStart, kAt (seconds only), kPartly and kUndone (seconds)
    std::string oldPath;             // kRename
    std::string newPath;             // kRename
    std::uint64_t number = 0;        // kKeep: a line number; kPartly: how many keep lines;
                                     // kLost: how many renames have no record
    std::string volume;              // kTopVolume: the volume's name
    std::string under;               // kTopVolume: the folder under the volume's root ("" for it)
    bool hasStamp = false;           // kRename of version 3
    FileStamp stamp;                 // kRename of version 3

    bool operator==(const JournalLine& other) const;
};

// The line (without its '\n') as the writer writes it.
std::string FormatJournalLine(const JournalLine& line);
// Understands line (without its '\n'). False with *why when it is not a line of a journal.
bool ParseJournalLine(std::string_view line, JournalLine* out, std::string* why);

// A rename record with the `at` line before it when atSecond >= 0, each ending in '\n', stored at
// to, which has room for MostRecordBytes; returns the end. The line end of the record is stored
// last, so that a process killed meanwhile leaves a line without its end, which readers ignore.
// With stamp (version 3) the record ends in the file's size and modification time.
char* PutRenameRecord(char* to, std::time_t atSecond, dev_t device, ino_t inode,
                      std::string_view oldPath, std::string_view newPath,
                      const FileStamp* stamp = nullptr);
std::size_t MostRecordBytes(std::size_t oldSize, std::size_t newSize);
inline constexpr std::string_view kRefusedLine = "refused\n";

// The header a job writes: the version, the top folder, its identity and the start. With a
// volume (its name and the folder under its root) it is a version 3 header with a `topvol` line.
struct JournalVolume {
    std::string name;
    std::string under;
};
std::string JournalHeader(const std::string& top, dev_t topDevice, ino_t topInode,
                          const timespec& start, const JournalVolume* volume = nullptr);

// The line a job appends when another program cut its journal while it ran: how many of its
// renames lost their records with the cut part (`lost COUNT`).
std::string LostLine(std::uint64_t count);

// The marks an undo appends at time now: `undone TIME` when keep is empty, else one `keep LINE`
// per line still to take back and `partly TIME COUNT`.
std::string UndoMarks(const std::vector<std::uint64_t>& keep, std::time_t now);

} // namespace pelrin
