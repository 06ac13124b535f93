// Reading journals: opening one safely, the checking pass from its start, the list of a folder,
// the newest journal to take back, the running job's lock, the records newest first for the undo
// and the marks it appends. The format is in docs/journal.md.

#include "engine/journal/journalreader.h"

#include "util/direntry.h"
#include "util/pathutil.h"

#include "engine/journal/backwardlines.h"
#include "engine/journal/journalformat.h"
#include "engine/journal/journallines.h"
#include "engine/results/resultsoutput.h"
#include "platform/os/fileio.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

namespace pelrin {

namespace {

bool EndsWith(const std::string& text, std::string_view end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

bool Refuse(std::string* reason, const std::string& text)
{
    if (reason)
        *reason = text;
    return false;
}

// The owner that TrustJournalsOf named, when it named one.
std::optional<uid_t> g_trustedOwner;

// Only a file and a folder that no one else may change are trusted: owned by the user, written
// by no group and no other user.
const char* Untrusted(const struct stat& st)
{
    if (st.st_uid != g_trustedOwner.value_or(::geteuid()))
        return "is not owned by you";
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return "may be written by others";
    return nullptr;
}

// A folder above a journals' folder: whoever may write it may put another folder in the place of
// the one below it. Trusted as ssh's StrictModes trusts the folders above a key: owned by the user
// or root, and written by no group and no other user, unless its sticky bit keeps them from
// renaming or removing what is not theirs (as in /tmp).
const char* UntrustedAbove(const struct stat& st)
{
    if (st.st_uid != g_trustedOwner.value_or(::geteuid()) && st.st_uid != 0)
        return "is not owned by you or root";
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0 && (st.st_mode & S_ISVTX) == 0)
        return "may be written by others";
    return nullptr;
}

// The real path of path; empty when it has none.
std::string RealPath(const std::string& path)
{
    const std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
    return real ? std::string(real.get()) : std::string();
}

// Where the walk up from a journals' folder ends, the folder itself included: $XDG_STATE_HOME
// (when absolute) and the home folder, as real paths. Elsewhere it goes on up to "/".
std::vector<std::string> TrustEnds()
{
    std::vector<std::string> ends;
    const char* state = std::getenv("XDG_STATE_HOME");
    if (state && state[0] == '/')
        ends.push_back(RealPath(state));
    if (const std::string home = HomeDirectory(); !home.empty())
        ends.push_back(RealPath(home));
    return ends;
}

// Why a folder above dir (up to where TrustEnds says, else "/") is not trusted, naming it; empty
// when none is. The folders are those of dir's real path: a link on the way is followed, as the
// journals are reached through it.
std::string AboveDistrust(const std::string& dir)
{
    std::string at = RealPath(dir);
    if (at.empty())
        return std::string("cannot be read: ") + std::strerror(errno);
    const std::vector<std::string> ends = TrustEnds();
    while (at != "/" && std::find(ends.begin(), ends.end(), at) == ends.end()) {
        const std::size_t slash = at.rfind('/');
        at.resize(slash == 0 ? 1 : slash);
        struct stat st {};
        if (::stat(at.c_str(), &st) != 0)
            return "is not trusted: the folder " + at + " above it cannot be read: " + std::strerror(errno);
        if (const char* why = UntrustedAbove(st))
            return "is not trusted: the folder " + at + " above it " + why;
    }
    return {};
}

// Opens a journal's folder as the checks see it (following links) and says why it is not
// trusted; empty when it is. The folders above it count too: whoever may write one of them may
// put another journals' folder in place of this one.
std::string FolderDistrust(const std::string& dir, FdHandle* out)
{
    FdHandle dirFd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat st {};
    if (!dirFd || ::fstat(dirFd.get(), &st) != 0)
        return std::string("cannot be read: ") + std::strerror(errno);
    if (const char* why = Untrusted(st))
        return std::string("is not trusted: its folder ") + why;
    if (std::string why = AboveDistrust(dir); !why.empty())
        return why;
    *out = std::move(dirFd);
    return {};
}

// Opens path with flags after checking its folder and the file: a regular file, never through a
// symbolic link, never waiting (a FIFO or a device is refused before it is opened for reading).
bool OpenChecked(const std::string& path, int flags, FdHandle* out, std::string* reason)
{
    const auto [dir, name] = SplitFolderAndName(path);
    FdHandle dirFd;
    if (const std::string why = FolderDistrust(dir, &dirFd); !why.empty())
        return Refuse(reason, path + " " + why);
    struct stat st {};
    if (name.empty() || ::fstatat(dirFd.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return Refuse(reason, path + " cannot be read: " + std::strerror(name.empty() ? EISDIR : errno));
    if (S_ISLNK(st.st_mode))
        return Refuse(reason, path + " is a symbolic link, not a journal");
    if (!S_ISREG(st.st_mode))
        return Refuse(reason, path + " is not a regular file");
    if (const char* why = Untrusted(st))
        return Refuse(reason, path + " is not trusted: it " + why);
    FdHandle fd(::openat(dirFd.get(), name.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat opened {};
    if (!fd || ::fstat(fd.get(), &opened) != 0)
        return Refuse(reason, path + " cannot be read: " + std::strerror(errno));
    if (opened.st_dev != st.st_dev || opened.st_ino != st.st_ino || !S_ISREG(opened.st_mode) ||
        Untrusted(opened))
        return Refuse(reason, path + " changed while it was opened");
    *out = std::move(fd);
    return true;
}

// The content of a journal from its start, one block at a time: everything before the first NUL
// byte. The rest must be NUL bytes, the room the writer made ahead (holes are skipped with
// SEEK_DATA), apart from a last record torn by a kill: bytes of its line with small holes of NUL
// bytes between them and without its line end. Where more of the journal follows (a line end,
// a larger hole, more than a line's length), or a part can't be read, the journal is damaged at
// the first byte that is not content.
class JournalBytes {
public:
    explicit JournalBytes(int fd) : m_fd(fd), m_block(kBlock, '\0') {}

    // The next block of content and its offset; false at the end of the content.
    bool Next(std::string_view* data, std::uint64_t* offset);
    std::uint64_t Content() const { return m_content; }
    bool Damaged() const { return m_damaged; }
    int Error() const { return m_error; }
    // NUL bytes followed the content: the job did not close the journal (closing cuts the room
    // made ahead).
    bool Padded() const { return m_padded; }

private:
    static constexpr std::size_t kBlock = 64 * 1024;

    ssize_t ReadAt(std::string& block, std::uint64_t offset);
    void CheckPadding(std::uint64_t from);
    void LookAfterContent(std::string_view bytes, std::uint64_t offset);

    int m_fd;
    std::string m_block;
    std::string m_padding;        // what CheckPadding reads, apart from the content handed out
    std::uint64_t m_content = 0;
    bool m_ended = false;
    bool m_damaged = false;
    bool m_padded = false;
    std::uint64_t m_tornEnd = 0;  // after the last byte of the torn record read so far
    int m_error = 0;
};

ssize_t JournalBytes::ReadAt(std::string& block, std::uint64_t offset)
{
    ssize_t n = 0;
    do
        n = ::pread(m_fd, block.data(), block.size(), static_cast<off_t>(offset));
    while (n < 0 && errno == EINTR);
    if (n < 0)
        m_error = errno;
    return n;
}

bool JournalBytes::Next(std::string_view* data, std::uint64_t* offset)
{
    if (m_ended)
        return false;
    const ssize_t n = ReadAt(m_block, m_content);
    if (n <= 0) {
        m_damaged = n < 0 && m_content > 0;
        m_ended = true;
        return false;
    }
    std::string_view got(m_block.data(), static_cast<std::size_t>(n));
    *offset = m_content;
    const std::size_t nul = got.find('\0');
    if (nul != std::string_view::npos) {
        m_ended = true;
        m_padded = true;
        m_content += nul;
        m_tornEnd = m_content;
        LookAfterContent(got.substr(nul), m_content);
        CheckPadding(*offset + static_cast<std::uint64_t>(n));
        got = got.substr(0, nul);
    } else {
        m_content += static_cast<std::uint64_t>(n);
    }
    *data = got;
    return true;
}

// Looks at bytes that follow the content's first NUL byte, which begin at offset.
void JournalBytes::LookAfterContent(std::string_view bytes, std::uint64_t offset)
{
    // The holes a kill leaves in a record are a few bytes (earlier writers stored a number's
    // digits last first); a lost write loses a sector or a page at least.
    constexpr std::uint64_t kMostHole = 256;
    for (std::size_t i = bytes.find_first_not_of('\0'); !m_damaged && i != std::string_view::npos;
         i = bytes.find_first_not_of('\0', i + 1)) {
        const std::uint64_t at = offset + i;
        // A line end was stored after a hole, so the hole is no kill's, or it is more than a line.
        if (bytes[i] == '\n' || at - m_tornEnd > kMostHole || at - m_content > kMaxJournalLine) {
            m_damaged = true;
            return;
        }
        m_tornEnd = at + 1;
    }
}

void JournalBytes::CheckPadding(std::uint64_t from)
{
    while (!m_damaged) {
        const off_t data = ::lseek(m_fd, static_cast<off_t>(from), SEEK_DATA);
        if (data < 0)
            return;   // ENXIO: nothing but holes up to the end (or SEEK_DATA is not supported)
        m_padding.resize(kBlock);
        const ssize_t n = ReadAt(m_padding, static_cast<std::uint64_t>(data));
        if (n < 0)
            m_damaged = true;
        if (n <= 0)
            return;
        LookAfterContent(std::string_view(m_padding.data(), static_cast<std::size_t>(n)),
                         static_cast<std::uint64_t>(data));
        from = static_cast<std::uint64_t>(data) + static_cast<std::uint64_t>(n);
    }
}

// The last `move` records read, by their places: a `refused PLACE` line names one of them that is
// not refused yet (a folder worker's refusal that other workers' records came before).
class RecentMoves {
public:
    void Add(std::uint64_t place)
    {
        m_newest = (m_newest + 1) % m_moves.size();
        m_moves[m_newest] = {place, false};
    }
    std::uint64_t Newest() const { return m_moves[m_newest].place; }
    // Marks the record at place refused; false when it is not among them or refused already.
    bool Refuse(std::uint64_t place)
    {
        for (Move& move : m_moves) {
            if (move.place == place && place != 0 && !move.refused) {
                move.refused = true;
                return true;
            }
        }
        return false;
    }

private:
    struct Move {
        std::uint64_t place = 0;   // 0: none (no record begins at the journal's first byte)
        bool refused = false;
    };
    std::array<Move, kRecentMoves> m_moves{};
    std::size_t m_newest = 0;
};

// The checking pass: reads fd from its start one block at a time, checks every line and gathers
// the facts the journal's state follows from. scan (may be null) also gets what the undo needs.
class ForwardScan {
public:
    ForwardScan(Journal* journal, JournalScan* scan) : m_journal(journal), m_scan(scan) {}

    // False with *reason when a line is refused or the journal is not whole. A journal damaged
    // at a byte (Journal::damaged) is read up to the damage and passes.
    bool Run(int fd, std::string* reason);

private:
    using Kind = JournalLine::Kind;

    bool Block(std::string_view data, std::uint64_t offset, std::string* reason);
    bool Line(std::string_view text, std::uint64_t end, std::string* why);
    bool CheckOrder(Kind kind, std::string* why) const;
    bool TakeHeader(std::string* why);
    bool TakeRecordOrMark(std::string* why);
    bool StampFitsVersion(std::string* why) const;
    bool TakeFolderLine(std::string* why);
    bool TakeRefusalOfAPlace(std::string* why);
    bool TakeMove(std::string* why);
    bool Finish(std::string* reason);
    void NoteRecordCutShort(const JournalBytes& bytes);
    bool Fail(std::uint64_t line, const std::string& why, std::string* reason)
    {
        return Refuse(reason, m_journal->path + ", line " + std::to_string(line) + ": " + why);
    }

    Journal* m_journal;
    JournalScan* m_scan;
    JournalLine m_line;
    std::string m_pending;               // the line read so far, up to its '\n'
    std::uint64_t m_number = 0;          // lines read
    std::uint64_t m_lineStart = 0;       // the offset of the line read last
    RecentFolderLines m_folders;         // the folder lines a `move` may name
    RecentMoves m_moves;                 // the records a `refused PLACE` may name
    std::uint64_t m_renames = 0;         // rename records not refused
    bool m_sawTop = false;
    bool m_sawStart = false;
    Kind m_previous = Kind::kVersion;
    LineSet m_keeps;                     // keep lines not yet closed by a `partly` line
    std::uint64_t m_keepLines = 0;       // how many of those lines were read
    LineSet m_kept;                      // those of the last closed `partly` mark
    std::uint64_t m_closedEnd = 0;       // bytes up to the last line that is not an open mark
    std::uint64_t m_closedLines = 0;
    std::uint64_t m_openMarkStart = 0;   // where the keep lines not yet closed begin
    std::uint64_t m_markStart = 0;       // where the last closed `partly` mark begins
};

bool IsHeader(JournalLine::Kind kind)
{
    using Kind = JournalLine::Kind;
    return kind == Kind::kTop || kind == Kind::kTopId || kind == Kind::kTopVolume ||
           kind == Kind::kStart;
}

bool IsRecord(JournalLine::Kind kind)
{
    using Kind = JournalLine::Kind;
    return kind == Kind::kRename || kind == Kind::kFolder || kind == Kind::kMove ||
           kind == Kind::kRefused || kind == Kind::kAt;
}

bool ForwardScan::CheckOrder(Kind kind, std::string* why) const
{
    if ((m_number == 1) != (kind == Kind::kVersion)) {
        *why = m_number == 1 ? "it is not a journal" : "a second version line";
        return false;
    }
    if ((IsRecord(kind) || kind == Kind::kLost) && m_journal->mark != JournalMark::kNone) {
        *why = "a record follows an undo mark";
        return false;
    }
    // The job stops when it writes the count of lost renames: nothing of its own follows.
    if ((IsRecord(kind) || kind == Kind::kLost) && m_journal->lost > 0) {
        *why = "a record follows the count of renames without a record";
        return false;
    }
    const bool headerWhole = m_sawTop && m_sawStart &&
                             (!JournalVersionHasTopId(m_journal->version) || m_journal->hasTopId) &&
                             (!JournalVersionHasVolume(m_journal->version) || m_journal->hasVolume);
    if (kind != Kind::kVersion && !IsHeader(kind) && !headerWhole) {
        *why = "a record comes before the job's folder, its identity or its start time";
        return false;
    }
    if (IsHeader(kind) && m_previous != Kind::kVersion && !IsHeader(m_previous)) {
        *why = "the job's folder or start time comes after a record";
        return false;
    }
    return true;
}

bool ForwardScan::TakeHeader(std::string* why)
{
    auto once = [&](bool* seen, const char* second) {
        if (*seen)
            *why = second;
        return !std::exchange(*seen, true);
    };
    switch (m_line.kind) {
    case Kind::kVersion:
        m_journal->version = m_line.version;
        return true;
    case Kind::kTop:
        if (!once(&m_sawTop, "a second folder") || !CheckTopPath(m_line.text, why))
            return false;
        m_journal->topDir = m_line.text;
        return true;
    case Kind::kTopId:
        if (!once(&m_journal->hasTopId, "a second folder identity"))
            return false;
        m_journal->topDevice = m_line.device;
        m_journal->topInode = m_line.inode;
        return true;
    case Kind::kTopVolume:
        if (!JournalVersionHasVolume(m_journal->version)) {
            *why = "a folder's volume in a journal of a version without one";
            return false;
        }
        if (!once(&m_journal->hasVolume, "a second folder volume"))
            return false;
        if (!m_line.under.empty() && !CheckTopPath(m_line.under, why))
            return false;
        m_journal->volume = m_line.volume;
        m_journal->underVolume = m_line.under;
        return true;
    default:
        if (!once(&m_sawStart, "a second start time"))
            return false;
        m_journal->start = m_line.time;
        return true;
    }
}

bool ForwardScan::TakeRecordOrMark(std::string* why)
{
    auto bad = [&](const char* text) {
        *why = text;
        return false;
    };
    switch (m_line.kind) {
    case Kind::kAt:
        if (m_scan)
            m_scan->atTimes.emplace_back(m_number, m_line.time.tv_sec);
        return true;
    case Kind::kFolder:
        return TakeFolderLine(why);
    case Kind::kMove:
        return TakeMove(why);
    case Kind::kRename:
        if (JournalVersionHasFolders(m_journal->version))
            return bad("a rename record in a journal of a version with folder lines");
        if (!StampFitsVersion(why))
            return false;
        if (!CheckRecordPaths(m_journal->topDir, m_line.oldPath, m_line.newPath, why))
            return false;
        ++m_renames;
        return true;
    case Kind::kRefused:
        if (m_line.number != 0)
            return TakeRefusalOfAPlace(why);
        if (m_previous != Kind::kRename && m_previous != Kind::kMove)
            return bad("\"refused\" does not follow a rename record");
        if (m_previous == Kind::kMove)
            m_moves.Refuse(m_moves.Newest());
        --m_renames;
        return true;
    case Kind::kLost:
        m_journal->lost = m_line.number;
        return true;
    case Kind::kKeep:
        if (m_line.number >= m_number)
            return bad("the line number is not that of an earlier line");
        m_keeps.Add(m_line.number);
        ++m_keepLines;
        return true;
    case Kind::kPartly:
        if (m_line.number != m_keepLines)
            return bad("the mark does not close as many keep lines as it says");
        if (m_line.number == 0 && m_journal->lost == 0)
            return bad("the mark keeps no line, and no rename of the job lacks its record");
        m_kept = std::move(m_keeps);
        m_keeps = LineSet();
        m_keepLines = 0;
        m_journal->mark = JournalMark::kPartly;
        return true;
    default:
        if (m_keepLines != 0)
            return bad("keep lines without their mark");
        m_journal->mark = JournalMark::kUndone;
        return true;
    }
}

// A record has the file's size and time exactly in the versions that name the volume.
bool ForwardScan::StampFitsVersion(std::string* why) const
{
    if (m_line.hasStamp == JournalVersionHasVolume(m_journal->version))
        return true;
    *why = m_line.hasStamp ? "a file's size and time in a journal of a version without them"
                           : "the file's size and time are missing";
    return false;
}

bool ForwardScan::TakeFolderLine(std::string* why)
{
    if (!JournalVersionHasFolders(m_journal->version)) {
        *why = "a folder line in a journal of a version without them";
        return false;
    }
    if (!CheckRecordFolder(m_journal->topDir, m_line.text, why))
        return false;
    m_folders.Add(m_line.text, m_lineStart);
    return true;
}

bool ForwardScan::TakeRefusalOfAPlace(std::string* why)
{
    if (!JournalVersionHasFolders(m_journal->version)) {
        *why = "a refusal of a record by its place in a journal of a version without folder lines";
        return false;
    }
    if (!m_moves.Refuse(m_line.number)) {
        *why = "the refusal names no record among the " + std::to_string(kRecentMoves) +
               " before it that is not refused yet";
        return false;
    }
    --m_renames;
    return true;
}

bool ForwardScan::TakeMove(std::string* why)
{
    if (!JournalVersionHasFolders(m_journal->version)) {
        *why = "a move record in a journal of a version without folder lines";
        return false;
    }
    if (!StampFitsVersion(why))
        return false;
    const std::string* folder = m_folders.Find(m_line.number);
    if (!folder) {
        *why = "the record's folder line is not one of the " + std::to_string(kRecentFolderLines) +
               " folder lines before it";
        return false;
    }
    if (!CheckRecordPaths(m_journal->topDir, PathInFolder(*folder, m_line.oldPath),
                          PathInFolder(*folder, m_line.newPath), why))
        return false;
    m_moves.Add(m_lineStart);
    ++m_renames;
    return true;
}

bool ForwardScan::Line(std::string_view text, std::uint64_t end, std::string* why)
{
    ++m_number;
    m_lineStart = end - text.size() - 1;
    if (!ParseJournalLine(text, &m_line, why) || !CheckOrder(m_line.kind, why))
        return false;
    if (m_line.kind == Kind::kKeep && m_keepLines == 0)
        m_openMarkStart = m_lineStart;
    // A partly mark that keeps no line begins with its own line.
    if (m_line.kind == Kind::kPartly)
        m_markStart = m_keepLines == 0 ? m_lineStart : m_openMarkStart;
    const bool taken = m_line.kind == Kind::kVersion || IsHeader(m_line.kind) ? TakeHeader(why)
                                                                              : TakeRecordOrMark(why);
    if (!taken)
        return false;
    m_previous = m_line.kind;
    // Keep lines count only once the mark that closes them is whole.
    if (m_line.kind != Kind::kKeep) {
        m_closedEnd = end;
        m_closedLines = m_number;
    }
    return true;
}

// The lines of data, which starts at offset of the file; the last one may go on in the next
// block.
bool ForwardScan::Block(std::string_view data, std::uint64_t offset, std::string* reason)
{
    std::size_t from = 0;
    while (from < data.size()) {
        const std::size_t newline = data.find('\n', from);
        const std::size_t stop = newline == std::string_view::npos ? data.size() : newline;
        if (m_pending.size() + (stop - from) > kMaxJournalLine)
            return Fail(m_number + 1, "the line is too long", reason);
        m_pending.append(data.substr(from, stop - from));
        if (newline == std::string_view::npos)
            break;
        std::string why;
        if (!Line(m_pending, offset + newline + 1, &why))
            return Fail(m_number, why, reason);
        m_pending.clear();
        from = newline + 1;
    }
    return true;
}

bool ForwardScan::Run(int fd, std::string* reason)
{
    JournalBytes bytes(fd);
    std::string_view data;
    std::uint64_t offset = 0;
    while (bytes.Next(&data, &offset)) {
        if (!Block(data, offset, reason))
            return false;
    }
    if (bytes.Error() != 0 && bytes.Content() == 0)
        return Refuse(reason, m_journal->path + " cannot be read: " + std::strerror(bytes.Error()));
    if (!Finish(reason))
        return false;
    if (!bytes.Damaged())
        NoteRecordCutShort(bytes);
    m_journal->unclosed = bytes.Padded();
    if (bytes.Damaged()) {
        m_journal->damaged = true;
        m_journal->damagedAt = bytes.Content();
        m_journal->damage = bytes.Error() != 0 ? std::strerror(bytes.Error())
                                               : "NUL bytes are followed by more of the journal";
    }
    return true;
}

// True when a line that begins with start may be part of a record: a `move` or `rename` line, or
// the `folder` or `at` line that the writer stores with a record, just before its `move` line.
bool MayBeARecord(std::string_view start)
{
    for (const std::string_view key :
         {journalkey::kMove, journalkey::kRename, journalkey::kFolder, journalkey::kAt}) {
        const std::string keyed = std::string(key) + " ";
        if (start.starts_with(keyed) || std::string_view(keyed).starts_with(start))
            return true;
    }
    return false;
}

// The last line, cut short (no line end, or NUL bytes inside it), is not part of the journal. In
// a journal that its job did not close (the writer's room of NUL bytes follows), it was cut short
// by a kill while it was stored: its rename never happened, as a record is stored before its
// rename, its line end last. A journal without that room was closed by its job, which leaves it
// ending with a whole record: when it ends in a record cut short, or in a `folder` or `at` line
// without the `move` line stored with it, another program cut it since, and the rename of that
// record was made (or refused, which the undo then tells): it is missing.
void ForwardScan::NoteRecordCutShort(const JournalBytes& bytes)
{
    if (bytes.Padded() || m_journal->mark != JournalMark::kNone || m_journal->lost > 0)
        return;
    const bool cutInARecord = m_pending.empty()
                                  ? m_previous == Kind::kFolder || m_previous == Kind::kAt
                                  : MayBeARecord(m_pending);
    if (cutInARecord)
        m_journal->missing = 1;
}

// What follows the last line end is a record cut short: not part of the journal.
bool ForwardScan::Finish(std::string* reason)
{
    if (m_number == 0)
        return Refuse(reason, m_journal->path + " is not a journal: it is empty");
    if (!m_sawTop || !m_sawStart)
        return Refuse(reason, m_journal->path +
                                  " is not a whole journal: the job's folder or start time is missing");
    m_journal->records = m_journal->mark == JournalMark::kPartly   ? m_kept.Count()
                         : m_journal->mark == JournalMark::kUndone ? 0
                                                                   : m_renames;
    if (m_scan) {
        m_scan->contentEnd = m_closedEnd;
        m_scan->markStart = m_journal->mark == JournalMark::kPartly ? m_markStart : m_closedEnd;
        m_scan->lines = m_closedLines;
        m_scan->kept = std::move(m_kept);
    }
    return true;
}

// The byte an undo locks (an open file description's record lock, which flock does not see), so
// that a reader can tell an undo's exclusive lock from a job's.
constexpr off_t kUndoLockByte = 0;

struct flock UndoLockRange(short type)
{
    struct flock range {};
    range.l_type = type;
    range.l_whence = SEEK_SET;
    range.l_start = kUndoLockByte;
    range.l_len = 1;
    return range;
}

// Who holds fd's journal exclusively: a job, an undo, or no one (readers share their lock, and
// a reader's lock is never taken for a running job).
JournalHolder HolderOf(int fd)
{
    if (::flock(fd, LOCK_SH | LOCK_NB) == 0 || errno != EWOULDBLOCK)
        return JournalHolder::kNone;
    struct flock range = UndoLockRange(F_RDLCK);
    if (::fcntl(fd, F_OFD_GETLK, &range) == 0 && range.l_type != F_UNLCK)
        return JournalHolder::kUndo;
    return JournalHolder::kJob;
}

// Takes fd's journal for an undo: its undo byte, then the exclusive lock. Readers hold the lock
// only while they read, so a lock that only they hold is waited for a moment.
JournalHolder LockForUndo(int fd, int* error)
{
    *error = 0;
    struct flock range = UndoLockRange(F_WRLCK);
    if (::fcntl(fd, F_OFD_SETLK, &range) != 0) {
        if (errno == EAGAIN || errno == EACCES)
            return JournalHolder::kUndo;
        *error = errno;
        return JournalHolder::kNone;
    }
    for (int attempt = 0; attempt < 200; ++attempt) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            return JournalHolder::kNone;
        if (errno != EWOULDBLOCK) {
            *error = errno;
            return JournalHolder::kNone;
        }
        if (::flock(fd, LOCK_SH | LOCK_NB) != 0)
            return JournalHolder::kJob;   // held exclusively: a job
        ::flock(fd, LOCK_UN);
        ::usleep(10000);
    }
    return JournalHolder::kReaders;
}

} // namespace

JournalState ClassifyJournal(const JournalFacts& facts)
{
    if (facts.held)
        return JournalState::kRunning;
    if (facts.refused)
        return JournalState::kDamaged;
    if (facts.mark == JournalMark::kUndone)
        return JournalState::kUndone;
    if (facts.mark == JournalMark::kPartly)
        return JournalState::kPartlyUndone;
    // A job whose records were all cut away is still offered once, so that its undo says how
    // many renames it could not take back.
    // Without a record and not closed by its job: killed before its first rename, or its records
    // were lost in a power cut, which can't be told apart. It is named, not passed over.
    if (facts.toTakeBack == 0 && facts.lost == 0)
        return facts.unclosed ? JournalState::kNotClosed : JournalState::kEndedEmpty;
    return JournalState::kOffered;
}

const char* JournalStateText(JournalState state)
{
    switch (state) {
    case JournalState::kRunning:
        return "running";
    case JournalState::kDamaged:
        return "damaged";
    case JournalState::kUndone:
        return "undone";
    case JournalState::kPartlyUndone:
        return "partly undone";
    case JournalState::kEndedEmpty:
        return "ended with nothing to take back";
    case JournalState::kNotClosed:
        return "not closed by its job, no record";
    case JournalState::kOffered:
        break;
    }
    return "offered";
}

std::string JournalFolderDistrust(const std::string& dir)
{
    FdHandle dirFd;
    const std::string why = FolderDistrust(dir, &dirFd);
    return why.empty() ? why : dir + " " + why + ", so the undo would refuse a journal in it";
}

std::vector<std::string> JournalNames(const std::string& dir)
{
    std::vector<std::string> names;
    DirHandle d(::opendir(dir.c_str()));
    if (!d)
        return names;
    while (const dirent* e = ::readdir(d.get())) {
        std::string name = e->d_name;
        if (name[0] != '.' && EndsWith(name, kJournalSuffix))
            names.push_back(std::move(name));
    }
    std::sort(names.begin(), names.end());
    return names;
}

namespace {

// The folder line that begins at offset of fd (before end), as a `move` record names it.
bool ReadFolderLine(int fd, std::uint64_t offset, std::uint64_t end, std::string* folder,
                    std::string* why)
{
    std::string line;
    char block[4096];
    while (offset + line.size() < end) {
        const std::size_t want = static_cast<std::size_t>(
            std::min<std::uint64_t>(sizeof block, end - offset - line.size()));
        const ssize_t n = ::pread(fd, block, want, static_cast<off_t>(offset + line.size()));
        if (n <= 0) {
            *why = n < 0 ? std::strerror(errno) : "the journal ends before it";
            return false;
        }
        const std::string_view got(block, static_cast<std::size_t>(n));
        const std::size_t newline = got.find('\n');
        line.append(got.substr(0, newline));
        if (newline != std::string_view::npos) {
            JournalLine parsed;
            if (!ParseJournalLine(line, &parsed, why))
                return false;
            if (parsed.kind != JournalLine::Kind::kFolder) {
                *why = "the record does not name a folder line";
                return false;
            }
            folder->swap(parsed.text);
            return true;
        }
        if (line.size() > kMaxJournalLine)
            break;
    }
    *why = "the record does not name a whole folder line";
    return false;
}

// Checks the opened journal and classifies it; false with journal->error when it is damaged.
bool CheckAndClassify(int fd, JournalHolder holder, Journal* journal, JournalScan* scan)
{
    ForwardScan forward(journal, scan);
    std::string why;
    const bool read = forward.Run(fd, &why);
    if (!read)
        journal->error = why;
    else if (journal->damaged)
        journal->error = journal->path + " is damaged at byte " +
                         std::to_string(journal->damagedAt) + ": " + journal->damage;
    JournalFacts facts;
    facts.held = holder != JournalHolder::kNone;
    facts.refused = !read || journal->damaged;
    facts.mark = journal->mark;
    facts.toTakeBack = journal->records;
    facts.lost = journal->lost + journal->missing;
    facts.unclosed = journal->unclosed;
    journal->state = ClassifyJournal(facts);
    journal->undoRunning = holder == JournalHolder::kUndo;
    return !facts.refused;
}

} // namespace

bool ReadJournal(const std::string& path, Journal* journal, std::string* reason)
{
    *journal = Journal{};
    journal->path = path;
    FdHandle fd;
    if (!OpenChecked(path, O_RDONLY, &fd, &journal->error)) {
        journal->state = JournalState::kDamaged;
        return Refuse(reason, journal->error);
    }
    // A running job may not have written its first lines yet: it is running all the same.
    const JournalHolder holder = HolderOf(fd.get());
    if (!CheckAndClassify(fd.get(), holder, journal, nullptr) &&
        journal->state == JournalState::kDamaged)
        return Refuse(reason, journal->error);
    return true;
}

bool ScanJournalForUndo(const std::string& path, JournalScan* scan, std::string* reason,
                        JournalHolder* holder)
{
    *holder = JournalHolder::kNone;
    *scan = JournalScan{};
    scan->journal.path = path;
    if (!OpenChecked(path, O_RDWR, &scan->fd, reason))
        return false;
    int error = 0;
    *holder = LockForUndo(scan->fd.get(), &error);
    if (*holder != JournalHolder::kNone)
        return Refuse(reason, path + " is held by another program");
    if (error != 0)
        return Refuse(reason, path + " cannot be locked: " + std::strerror(error));
    if (CheckAndClassify(scan->fd.get(), JournalHolder::kNone, &scan->journal, scan))
        return true;
    *reason = scan->journal.error;
    // Damage after whole records: those before it may be taken back.
    return scan->journal.damaged;
}

namespace {

bool IsLineOf(std::string_view text, std::string_view key)
{
    return text.size() > key.size() && text.starts_with(key) && text[key.size()] == ' ';
}

// Turns a `move` record's names into whole paths, through the folder line it names.
bool ResolveMove(const JournalScan& scan, RecentFolderLines* folders, JournalLine* move,
                 std::string* why)
{
    const std::string* folder = folders->Find(move->number);
    std::string read;
    if (!folder) {
        if (!ReadFolderLine(scan.fd.get(), move->number, scan.contentEnd, &read, why))
            return false;
        folders->Add(read, move->number);
        folder = &read;
    }
    move->oldPath = PathInFolder(*folder, move->oldPath);
    move->newPath = PathInFolder(*folder, move->newPath);
    return true;
}

// The record's paths (moved out of line), identity and stamp.
void TakeEntry(JournalLine& line, JournalEntry* entry)
{
    entry->oldPath.swap(line.oldPath);
    entry->newPath.swap(line.newPath);
    entry->device = line.device;
    entry->inode = line.inode;
    entry->hasStamp = line.hasStamp;
    entry->stamp = line.stamp;
}

} // namespace

bool VisitRecordsNewestFirst(
    JournalScan& scan,
    const std::function<bool(const JournalEntry&, std::uint64_t, std::time_t)>& visit,
    std::string* reason)
{
    if (scan.journal.mark == JournalMark::kUndone)
        return true;
    const bool partly = scan.journal.mark == JournalMark::kPartly;
    BackwardLines lines(scan.fd.get(), scan.contentEnd, scan.lines);
    std::size_t at = scan.atTimes.size();   // the `at` lines before the line read last
    bool refused = false;
    RecentFolderLines folders;   // the folder lines read for the records met last
    std::vector<std::uint64_t> refusedPlaces;   // `refused PLACE` lines whose record is still ahead
    JournalLine parsed;
    JournalEntry entry;
    std::string_view text;
    std::uint64_t number = 0;
    while (lines.Previous(&text, &number)) {
        while (at > 0 && scan.atTimes[at - 1].first > number)
            --at;
        // Only the kinds that matter going back are understood again; the forward pass has
        // checked every line.
        if (text == journalkey::kRefused) {
            refused = true;
            continue;
        }
        if (IsLineOf(text, journalkey::kRefused)) {
            // A refusal by place: its record comes within the next records going back.
            JournalLine refusal;
            std::string why;
            if (!ParseJournalLine(text, &refusal, &why))
                return Refuse(reason, scan.journal.path + ", line " + std::to_string(number) + ": " + why);
            refusedPlaces.push_back(refusal.number);
            continue;
        }
        const bool move = IsLineOf(text, journalkey::kMove);
        if (!move && !IsLineOf(text, journalkey::kRename))
            continue;
        if (refused) {
            refused = false;
            continue;
        }
        if (move && !refusedPlaces.empty()) {
            const auto place = std::find(refusedPlaces.begin(), refusedPlaces.end(), lines.Offset());
            if (place != refusedPlaces.end()) {
                refusedPlaces.erase(place);
                continue;
            }
        }
        if (partly && !scan.kept.Has(number))
            continue;
        std::string why;
        if (!ParseJournalLine(text, &parsed, &why) ||
            (move && !ResolveMove(scan, &folders, &parsed, &why)))
            return Refuse(reason, scan.journal.path + ", line " + std::to_string(number) + ": " + why);
        TakeEntry(parsed, &entry);
        const std::time_t renameTime = at > 0 ? scan.atTimes[at - 1].second : scan.journal.start.tv_sec;
        if (!visit(entry, number, renameTime))
            return true;
    }
    if (lines.Error() != 0)
        return Refuse(reason, scan.journal.path + " cannot be read: " + std::strerror(lines.Error()));
    return true;
}

bool VisitJournalEntries(const std::string& path,
                         const std::function<bool(const JournalEntry&)>& visit, std::string* reason)
{
    JournalScan scan;
    scan.journal.path = path;
    if (!OpenChecked(path, O_RDONLY, &scan.fd, reason))
        return false;
    ForwardScan forward(&scan.journal, &scan);
    if (!forward.Run(scan.fd.get(), reason))
        return false;
    return VisitRecordsNewestFirst(
        scan, [&](const JournalEntry& entry, std::uint64_t, std::time_t) { return visit(entry); },
        reason);
}

bool ReadJournalEntries(const std::string& path, std::vector<JournalEntry>* entries,
                        std::string* reason)
{
    entries->clear();
    const bool read = VisitJournalEntries(
        path,
        [&](const JournalEntry& entry) {
            entries->push_back(entry);
            return true;
        },
        reason);
    std::reverse(entries->begin(), entries->end());
    return read;
}

std::vector<Journal> ListJournals(const std::string& dir)
{
    std::vector<Journal> journals;
    for (const std::string& name : JournalNames(dir)) {
        Journal journal;
        ReadJournal(dir + "/" + name, &journal, nullptr);
        journals.push_back(std::move(journal));
    }
    return journals;
}

bool LastUndoableJournal(const std::string& dir, Journal* journal, const std::string& before)
{
    const std::vector<std::string> names = JournalNames(dir);
    for (auto it = names.rbegin(); it != names.rend(); ++it) {
        if (!before.empty() && dir + "/" + *it >= before)
            continue;
        Journal candidate;
        ReadJournal(dir + "/" + *it, &candidate, nullptr);
        // An undone journal, and one of a job that ended with nothing to take back, are passed
        // over; a running or damaged one is the caller's to refuse.
        if (candidate.state == JournalState::kUndone || candidate.state == JournalState::kEndedEmpty)
            continue;
        *journal = std::move(candidate);
        return true;
    }
    return false;
}

void TrustJournalsOf(uid_t owner)
{
    g_trustedOwner = owner;
}

void TrustJournalsOfTheUser()
{
    g_trustedOwner.reset();
}

} // namespace pelrin
