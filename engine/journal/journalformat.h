#pragma once

// The journal's format in one place: the versions and what each implies, the keyword of every
// line, the one escaping of names, the time texts, and a line written from and read into one
// struct. The writer (engine/journal/journal.cpp), the reader (engine/journal/journalreader.cpp) and the undo's
// marks are built on it; docs/journal.md describes the format for people.

#include <sys/types.h>

#include <array>
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

namespace pelrin {

// ---- Versions ----

// The version a job writes, and the oldest one still read. Versions 4 and 5 are versions 2 and 3
// with the records made compact: a `folder` line names a folder once, and each `move` record
// names the folder line it is in by its offset and then only the file's two names.
inline constexpr int kJournalVersion = 4;
inline constexpr int kOldestJournalVersion = 1;
// The version a job writes on a file system whose inode numbers change at a mount: the top
// folder's volume (`topvol`) and each renamed file's size and modification time. Readers that
// know only the versions before it refuse it whole.
inline constexpr int kJournalVolumeVersion = 5;
inline constexpr int kNewestJournalVersion = 5;

bool JournalVersionReadable(int version);
// Versions 4 and 5 write `folder` and `move` lines where versions 1 to 3 write `rename` lines.
bool JournalVersionHasFolders(int version);
// Version 2 records the top folder's identity (`topid`), the rename times (`at`) and the start
// to the nanosecond; version 1 has none of these, and its start is a whole second.
bool JournalVersionHasTopId(int version);
bool JournalVersionStartIsExact(int version);
// Versions 3 and 5 name the top folder's volume and gives every rename the file's size and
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
inline constexpr std::string_view kFolder = "folder";
inline constexpr std::string_view kMove = "move";
inline constexpr std::string_view kRefused = "refused";
inline constexpr std::string_view kLost = "lost";
inline constexpr std::string_view kKeep = "keep";
inline constexpr std::string_view kPartly = "partly";
inline constexpr std::string_view kUndone = "undone";
} // namespace journalkey

// The file names of journals, and of one being made.
inline constexpr std::string_view kJournalSuffix = ".journal";
// What stands beside a journal that edited playlists: their bytes from before the job
// (engine/playlists/originalstore.h), named after the journal with this added; it goes with it.
inline constexpr char kPlaylistStoreSuffix[] = ".playlists";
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
    enum class Kind { kVersion, kTop, kTopId, kTopVolume, kStart, kAt, kRename, kFolder, kMove,
                      kRefused, kLost, kKeep, kPartly, kUndone };
    Kind kind = Kind::kVersion;
    int version = 0;                 // kVersion
    std::string text;                // kTop, kFolder: the folder
    dev_t device = 0;                // kTopId, kRename, kMove
    ino_t inode = 0;                 // kTopId, kRename, kMove
    timespec time{};                 // kStart, kAt (seconds only), kPartly and kUndone (seconds)
    std::string oldPath;             // kRename: the whole path; kMove: the last name only
    std::string newPath;             // kRename: the whole path; kMove: the last name only
    std::uint64_t number = 0;        // kKeep: a line number; kPartly: how many keep lines;
                                     // kMove: the offset of its folder line in the journal;
                                     // kRefused: 0 for the record before, or the offset of
                                     // the `move` line refused;
                                     // kLost: how many renames have no record
    std::string volume;              // kTopVolume: the volume's name
    std::string under;               // kTopVolume: the folder under the volume's root ("" for it)
    bool hasStamp = false;           // kRename of version 3, kMove of version 5
    FileStamp stamp;                 // kRename of version 3, kMove of version 5

    bool operator==(const JournalLine& other) const;
};

// The line (without its '\n') as the writer writes it.
std::string FormatJournalLine(const JournalLine& line);
// Understands line (without its '\n'). False with *why when it is not a line of a journal.
bool ParseJournalLine(std::string_view line, JournalLine* out, std::string* why);

// A record as a job writes it, stored at to, which has room for MostMoveBytes; returns the end:
// the `folder` line first when folder is not empty, then the `at` line when atSecond >= 0, then
// `move FOLDERLINE DEVICE INODE OLDNAME NEWNAME [SIZE MTIME]`,
// FOLDERLINE being the offset at which the folder line of the file's folder begins in the journal.
// The record's line end is not stored: the caller stores it last.
// *moveLine (when given) gets where the `move` line begins.
char* PutMoveRecord(char* to, std::string_view folder, std::time_t atSecond,
                    std::uint64_t folderLine, dev_t device, ino_t inode, std::string_view oldName,
                    std::string_view newName, const FileStamp* stamp = nullptr,
                    char** moveLine = nullptr);
std::size_t MostMoveBytes(std::size_t folderSize, std::size_t oldSize, std::size_t newSize);
// A `move` record names one of the last kRecentFolderLines `folder` lines before it: the writer
// writes a folder's line again when it is not among them, and a reader remembers as many.
inline constexpr std::size_t kRecentFolderLines = 32;
// A `refused PLACE` line names one of the last kRecentMoves `move` records before it: a reader
// remembers as many, and the folder workers keep a record whose rename is in flight from falling
// out of them. A journal format constant, as kRecentFolderLines: writers and readers agree on it.
inline constexpr std::size_t kRecentMoves = 32;
// The last kRecentFolderLines folder lines of a journal, as the writer wrote them and a reader
// reads them: the lines a `move` record may name.
class RecentFolderLines {
public:
    void Add(std::string_view folder, std::uint64_t offset);
    // The folder of the line at offset, or null when it is not among them.
    const std::string* Find(std::uint64_t offset) const;
    // The offset of folder's line, or -1 when it is not among them. The newest is looked at
    // first: a job works in one folder for many records.
    long long OffsetOf(std::string_view folder) const;

private:
    struct Line {
        std::string folder;
        std::uint64_t offset = 0;
    };
    const Line& Newest(std::size_t age) const
    {
        return m_lines[(m_newest + m_lines.size() - age) % m_lines.size()];
    }
    std::array<Line, kRecentFolderLines> m_lines;
    std::size_t m_count = 0;    // added in all
    std::size_t m_newest = 0;
};

// The whole path of name in folder, as a `move` record stands for it.
std::string PathInFolder(std::string_view folder, std::string_view name);
inline constexpr std::string_view kRefusedLine = "refused\n";
// "refused PLACE\n": the `move` record at offset PLACE was refused (versions 4 and 5).
std::string RefusedAtLine(std::uint64_t place);

// The header a job writes: the version, the top folder, its identity and the start. With a
// volume (its name and the folder under its root) it has a `topvol` line. The version is the one
// a job writes (kJournalVersion, or kJournalVolumeVersion with a volume) unless one is given.
struct JournalVolume {
    std::string name;
    std::string under;
};
std::string JournalHeader(const std::string& top, dev_t topDevice, ino_t topInode,
                          const timespec& start, const JournalVolume* volume = nullptr,
                          int version = 0);

// The line a job appends when another program cut its journal while it ran: how many of its
// renames lost their records with the cut part (`lost COUNT`).
std::string LostLine(std::uint64_t count);

// The marks an undo appends at time now: `undone TIME` when keep is empty, else one `keep LINE`
// per line still to take back and `partly TIME COUNT`.
std::string UndoMarks(const std::vector<std::uint64_t>& keep, std::time_t now);

} // namespace pelrin
