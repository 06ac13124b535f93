// The job journal: writing one while a job runs (reading is engine/journal/journalreader.cpp). The
// format (docs/journal.md) is text: a version line, then one line per record, each field escaped
// so that any byte sequence comes back exactly and no field holds a space or a line end.

#include "engine/journal/journal.h"

#include "engine/journal/journalcut.h"
#include "engine/journal/journalformat.h"
#include "engine/journal/journallines.h"
#include "engine/journal/journalreader.h"
#include "engine/journal/volume.h"

#include "platform/os/fileio.h"
#include "platform/os/handles.h"
#include "platform/os/renamenoreplace.h"
#include "util/direntry.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string_view>
#include <vector>

namespace pelrin {

namespace {

// Why the journal's file can't take a record.
std::string AreaError(const MappedAppend& area)
{
    if (area.Cut())
        return kJournalCutText;
    return std::strerror(area.Error());
}

// Removes the hidden journals that jobs killed while making them left behind: those whose lock
// is free (a job that is making one holds it).
void RemoveStaleTempJournals(const std::string& dir)
{
    DirHandle d(::opendir(dir.c_str()));
    if (!d)
        return;
    std::vector<std::string> stale;
    while (const dirent* e = ::readdir(d.get())) {
        const std::string_view name = e->d_name;
        if (name.size() > 1 && name[0] == '.' && name.ends_with(std::string(kJournalSuffix) + std::string(kJournalTempSuffix)))
            stale.emplace_back(name);
    }
    for (const std::string& name : stale) {
        const std::string path = dir + "/" + name;
        FdHandle fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        if (fd && ::flock(fd.get(), LOCK_EX | LOCK_NB) == 0)
            ::unlink(path.c_str());
    }
}

// Stores bytes at to one at a time, in their order: the compiler may neither merge nor reorder
// volatile stores, and a process is killed between two instructions, so a kill leaves a beginning
// of them and never a hole in their middle.
void StoreInOrder(char* to, std::string_view bytes)
{
    volatile char* out = to;
    for (const char c : bytes)
        *out++ = c;
}

} // namespace

std::string JournalDirectory()
{
    // XDG_STATE_HOME counts only as an absolute path; anything else is ignored, as other XDG
    // programs do.
    const char* state = std::getenv("XDG_STATE_HOME");
    if (state && state[0] == '/')
        return std::string(state) + "/pelrin/jobs";
    // Without a home folder there is no place for journals: empty, and creating one is refused.
    const std::string home = HomeDirectory();
    if (home.empty())
        return {};
    return home + (home.back() == '/' ? "" : "/") + ".local/state/pelrin/jobs";
}

JobJournal::~JobJournal()
{
    Close(nullptr);
}

bool JobJournal::Create(const std::string& dir, const std::string& topDir, std::string* reason)
{
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return Create(dir, topDir, now, reason);
}

bool JobJournal::Create(const std::string& dir, const std::string& topDir, std::time_t start,
                        std::string* reason)
{
    return Create(dir, topDir, timespec{start, 0}, reason);
}

namespace {

// The journal's name for a start time: the time (UTC) to the microsecond, then the process id.
class JournalName {
public:
    explicit JournalName(const timespec& start) : m_micro(start.tv_nsec / 1000)
    {
        std::tm tm{};
        ::gmtime_r(&start.tv_sec, &tm);
        char stamp[32];
        const std::size_t n = std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%S", &tm);
        m_stamp.assign(stamp, n);
    }
    std::string Name() const
    {
        char fraction[32];
        std::snprintf(fraction, sizeof fraction, ".%06ld-", m_micro);
        return m_stamp + fraction + std::to_string(::getpid()) + std::string(kJournalSuffix);
    }
    // A name already taken moves on by one microsecond.
    void Next() { m_micro = (m_micro + 1) % 1000000; }

private:
    std::string m_stamp;
    long m_micro;
};

constexpr int kNameAttempts = 1000;

// Creates the hidden journal ".NAME.tmp" in dir; 0 or the errno value.
int CreateHidden(const std::string& dir, JournalName& name, FdHandle* fd, std::string* path)
{
    for (int attempt = 0; attempt < kNameAttempts; ++attempt, name.Next()) {
        *path = dir + "/." + name.Name() + std::string(kJournalTempSuffix);
        fd->reset(::open(path->c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
        if (*fd)
            return 0;
        if (errno != EEXIST)
            return errno;
    }
    return EEXIST;
}

// Gives the hidden journal at temp its name, the one it was made under if free; 0 or the errno
// value.
int Publish(const std::string& dir, const std::string& temp, JournalName& name, std::string* path)
{
    for (int attempt = 0; attempt < kNameAttempts; ++attempt, name.Next()) {
        *path = dir + "/" + name.Name();
        const int error = RenameNoReplaceAt(AT_FDCWD, temp.c_str(), path->c_str());
        if (error != EEXIST)
            return error;
    }
    return EEXIST;
}

// Why the job on topDir may not start a journal in dir, with topDir's identity in *top; empty
// when it may. The folder's checks are those the undo makes, so a job never writes a journal
// its own undo would refuse.
std::string CannotStart(const std::string& dir, const std::string& topDir, struct stat* top)
{
    if (dir.empty())
        return "there is no home folder (HOME is not set and the user database has none)";
    std::string why;
    if (!CheckTopPath(topDir, &why))
        return why;
    if (::stat(topDir.c_str(), top) != 0)
        return topDir + ": " + std::strerror(errno);
    if (!MakeDirectories(dir, &why))
        return why;
    return JournalFolderDistrust(dir);
}

// On a file system whose inode numbers change at a mount, the top folder's volume and its place
// on it, which the journal records in place of trusting the device and inode (version 3). False
// on any other file system, or when the mount table does not tell the volume (the journal is then
// one of version 2, as on a file system with lasting numbers).
bool VolumeOfTop(const std::string& topDir, const struct stat& top, JournalVolume* volume)
{
    struct statfs fs {};
    if (::statfs(topDir.c_str(), &fs) != 0 || !InodesChangeAtMount(static_cast<long>(fs.f_type)))
        return false;
    // The mount table names real paths: links on the way to the folder are resolved.
    std::unique_ptr<char, decltype(&std::free)> real(::realpath(topDir.c_str(), nullptr), &std::free);
    VolumePlace place;
    if (!real || !PlaceOf(ReadMountInfo(), top.st_dev, real.get(), SystemDevices(), &place))
        return false;
    volume->name = std::move(place.volume);
    volume->under = std::move(place.under);
    return true;
}

} // namespace

bool JobJournal::Create(const std::string& dir, const std::string& topDir, const timespec& start,
                        std::string* reason)
{
    Close(nullptr);
    m_error.clear();
    m_records = 0;
    // The top folder's identity, so that an undo can tell the job's folder from another one
    // that has its name now.
    struct stat top {};
    if (std::string why = CannotStart(dir, topDir, &top); !why.empty()) {
        if (reason)
            *reason = std::move(why);
        return false;
    }
    // The journal is made under a hidden name (".NAME.tmp", which no reader lists), locked and
    // given its header there, and only then renamed to its name: a job killed meanwhile leaves no
    // journal without a header behind, which would stand in the way of Undo Last Job.
    JournalName name(start);
    FdHandle fd;
    std::string temp;
    if (const int error = CreateHidden(dir, name, &fd, &temp); error != 0)
        return FailWith(error, reason);
    m_path = temp;
    JournalVolume volume;
    m_stamps = VolumeOfTop(topDir, top, &volume);
    if (const int error = WriteHeader(fd.get(), topDir, top, start, m_stamps ? &volume : nullptr);
        error != 0)
        return Abandon(error, reason);
    if (const int error = Publish(dir, temp, name, &m_path); error != 0) {
        m_path = temp;
        return Abandon(error, reason);
    }
    // The journal's name is in its folder for good once the folder is synced: after a power cut
    // the records that reached the disk are found again.
    if (const int error = SyncDirectory(dir); error != 0)
        return Abandon(error, reason);
    m_fd = std::move(fd);
    m_dir = dir;
    m_lastAt = -1;
    m_lastRecord = 0;
    m_written = 0;
    m_refusedRecords.clear();
    m_folders = RecentFolderLines{};
    return true;
}

int JobJournal::WriteHeader(int fd, const std::string& topDir, const struct stat& top,
                            const timespec& start, const JournalVolume* volume)
{
    // Held until the journal is closed: an undo started meanwhile sees that the job still runs.
    if (::flock(fd, LOCK_EX) != 0)
        return errno;
    if (const int error = m_area.Open(fd); error != 0)
        return error;
    m_header = JournalHeader(topDir, top.st_dev, top.st_ino, start, volume);
    char* to = m_area.Room(m_header.size());
    if (!to)
        return m_area.Error();
    std::memcpy(to, m_header.data(), m_header.size());
    return m_area.Commit(m_header.size()) ? 0 : m_area.Error();
}

bool JobJournal::Abandon(int error, std::string* reason)
{
    m_area.Close();
    ::unlink(m_path.c_str());
    m_path.clear();
    return FailWith(error, reason);
}

namespace {

// A rename never leaves its folder: the record holds the folder's line and the two names. False
// when the two paths are in different folders.
bool SplitRename(const std::string& oldPath, const std::string& newPath, std::string_view* folder,
                 std::string_view* oldName, std::string_view* newName)
{
    const std::size_t slash = oldPath.rfind('/');
    if (slash == std::string::npos || newPath.size() <= slash + 1 ||
        newPath.compare(0, slash + 1, oldPath, 0, slash + 1) != 0 ||
        newPath.find('/', slash + 1) != std::string::npos)
        return false;
    *folder = std::string_view(oldPath.data(), slash == 0 ? 1 : slash);
    *oldName = std::string_view(oldPath).substr(slash + 1);
    *newName = std::string_view(newPath).substr(slash + 1);
    return true;
}

// The size and modification time of the file at path, by which an undo tells it where inode
// numbers do not last.
bool ReadStamp(const std::string& path, FileStamp* stamp, std::string* error)
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        *error = path + ": " + std::strerror(errno);
        return false;
    }
    *stamp = StampOf(st.st_size, st.st_mtim);
    return true;
}

} // namespace

bool JobJournal::Record(const std::string& oldPath, const std::string& newPath, dev_t device,
                        ino_t inode)
{
    if (!m_fd) {
        if (m_error.empty())
            m_error = std::strerror(EBADF);
        return false;
    }
    std::string_view folder, oldName, newName;
    if (!SplitRename(oldPath, newPath, &folder, &oldName, &newName)) {
        m_error = oldPath + ": the old and the new name are in different folders";
        return false;
    }

    // The whole second of the rename, from the clock the kernel reads without a system call; an
    // "at" line goes before the record when it has changed.
    const std::time_t now = std::time(nullptr);
    const bool newSecond = now != m_lastAt;
    // Where inode numbers do not last, the file is told by its size and time at the undo.
    FileStamp stamp;
    if (m_stamps && !ReadStamp(oldPath, &stamp, &m_error))
        return false;
    const long long known = m_folders.OffsetOf(folder);
    const std::string_view folderLine = known < 0 ? folder : std::string_view{};
    const std::size_t most = MostMoveBytes(folderLine.size(), oldName.size(), newName.size());
    char* to = m_area.Room(most);
    if (!to) {
        m_error = AreaError(m_area);
        return false;
    }
    const std::uint64_t offset = known < 0 ? m_area.Size() : static_cast<std::uint64_t>(known);
    // The record is made in memory of its own and then stored byte by byte, first to last:
    // formatting it in place stored a number's digits last first (std::to_chars), so a kill could
    // leave NUL bytes inside the last record followed by its later digits, which read as damage.
    if (m_scratch.size() < most)
        m_scratch.resize(most);
    char* moveLine = nullptr;
    char* const end = PutMoveRecord(m_scratch.data(), folderLine, newSecond ? now : -1, offset,
                                    device, inode, oldName, newName, m_stamps ? &stamp : nullptr,
                                    &moveLine);
    const std::size_t length = static_cast<std::size_t>(end - m_scratch.data());
    const std::uint64_t recordAt =
        m_area.Size() + static_cast<std::uint64_t>(moveLine - m_scratch.data());
    StoreInOrder(to, std::string_view(m_scratch.data(), length));
    // The line end is stored last: a process killed before it leaves a line without its end,
    // which readers ignore, never a whole line with a part missing.
    std::atomic_signal_fence(std::memory_order_seq_cst);
    *static_cast<volatile char*>(to + length) = '\n';
    if (!m_area.Commit(length + 1)) {
        m_error = AreaError(m_area);
        return false;
    }
    if (known < 0)
        m_folders.Add(folder, offset);
    m_lastRecord = recordAt;
    m_lastAt = now;
    ++m_records;
    m_recent[m_written % m_recent.size()] = recordAt;
    ++m_written;
    return true;
}

void JobJournal::NoteRefusal(std::uint64_t place)
{
    // The record is looked for among the last ones by its place; a refusal names one of them.
    const std::uint64_t reach = std::min<std::uint64_t>(m_written, m_recent.size());
    for (std::uint64_t back = 1; back <= reach; ++back) {
        const std::uint64_t number = m_written - back;
        if (m_recent[number % m_recent.size()] != place)
            continue;
        if (m_refusedRecords.size() <= number)
            m_refusedRecords.resize(number + 1, false);
        m_refusedRecords[number] = true;
        return;
    }
}

std::uint64_t JobJournal::RenamesMadeFrom(std::uint64_t first) const
{
    if (first >= m_written)
        return 0;
    std::uint64_t refused = 0;
    for (std::uint64_t number = first; number < m_refusedRecords.size(); ++number)
        refused += m_refusedRecords[number] ? 1 : 0;
    return m_written - first - refused;
}

void JobJournal::Refused()
{
    if (!m_fd || m_records == 0)
        return;
    // Known whether or not its line can be written, so that the count of lost renames is exact.
    NoteRefusal(m_lastRecord);
    char* to = m_area.Room(kRefusedLine.size());
    if (!to)
        return;
    StoreInOrder(to, kRefusedLine);
    if (m_area.Commit(kRefusedLine.size()))
        --m_records;
}

void JobJournal::RefusedAt(std::uint64_t place)
{
    if (!m_fd || m_records == 0 || place == 0)
        return;
    NoteRefusal(place);
    const std::string line = RefusedAtLine(place);
    char* to = m_area.Room(line.size());
    if (!to)
        return;
    // In order and the line end last, as in a record: a line cut short by a kill is no refusal.
    StoreInOrder(to, std::string_view(line).substr(0, line.size() - 1));
    std::atomic_signal_fence(std::memory_order_seq_cst);
    *static_cast<volatile char*>(to + line.size() - 1) = '\n';
    if (m_area.Commit(line.size()))
        --m_records;
}

bool JobJournal::Close(std::string* reason)
{
    if (!m_fd)
        return true;
    // The room allocated ahead is given back, and the records are on the disk before the job
    // says it is done.
    int error = m_area.Close();
    if (m_area.Cut() && m_error.empty())
        m_error = kJournalCutText;
    // The renames whose records went with the cut part are counted in what is left, so that the
    // undo can say how many it cannot take back.
    // The count comes from what the job knows it recorded and had refused, not from the lines
    // left: a cut may take a refusal and leave the record it refuses.
    if (m_area.Cut() && m_records > 0)
        NoteLostRenames(m_fd.get(), m_path, m_header,
                        [this](std::uint64_t left) { return RenamesMadeFrom(left); });
    if (m_records == 0) {
        ::unlink(m_path.c_str());
    } else {
        if (error == 0)
            error = FlushToDisk(m_fd.get());
        // Only the newest journals are kept, this one included. It is done here rather than at
        // the start, so that a job that renamed nothing costs no older journal.
        const std::vector<std::string> names = JournalNames(m_dir);
        const std::size_t keep = static_cast<std::size_t>(kJournalsKept);
        for (std::size_t i = 0; i + keep < names.size(); ++i) {
            ::unlink((m_dir + "/" + names[i]).c_str());
            ::unlink((m_dir + "/" + names[i] + kPlaylistStoreSuffix).c_str());
        }
        RemoveStaleTempJournals(m_dir);
    }
    if (m_fd.reset() != 0 && error == 0)
        error = errno;
    if (m_area.Cut()) {
        if (reason)
            *reason = kJournalCutText;
        return false;
    }
    if (error != 0)
        return FailWith(error, reason);
    return true;
}

namespace {

// Writes at fd's offset the count of renames whose records are missing (when any), then the
// marks for keep in blocks of about 64 KiB: `undone` when keep is empty and the job is not kept
// offered; 0 or the errno value.
int WriteUndoMarks(int fd, const LineSet& keep, bool offered, std::uint64_t missing, std::time_t now)
{
    std::string block = missing > 0 ? LostLine(missing) : std::string();
    if (keep.Empty() && !offered) {
        block += UndoMarks({}, now);
        return WriteAll(fd, block.data(), block.size());
    }
    constexpr std::size_t kBlock = 64 * 1024;
    block.reserve(kBlock + 64);
    int error = 0;
    JournalLine line;
    line.kind = JournalLine::Kind::kKeep;
    keep.ForEachHighestFirst([&](std::uint64_t number) {
        if (error != 0)
            return;
        line.number = number;
        block += FormatJournalLine(line);
        block.push_back('\n');
        if (block.size() >= kBlock) {
            error = WriteAll(fd, block.data(), block.size());
            block.clear();
        }
    });
    if (error != 0)
        return error;
    line.kind = JournalLine::Kind::kPartly;
    line.number = keep.Count();
    line.time.tv_sec = now;
    block += FormatJournalLine(line);
    block.push_back('\n');
    return WriteAll(fd, block.data(), block.size());
}

} // namespace

bool AppendUndoMarks(JournalScan* scan, const LineSet& keep, bool offered, std::string* reason)
{
    const int fd = scan->fd.get();
    // Room made ahead by the writer, a record cut short, an unfinished mark and the last partly
    // mark go first, so that the marks follow the last whole line and a retry does not add a
    // second set of keep lines to the first. Should the new marks not be written, the journal
    // reads as not undone at all: the files already back are passed over next time.
    if (::ftruncate(fd, static_cast<off_t>(scan->markStart)) != 0 ||
        ::lseek(fd, static_cast<off_t>(scan->markStart), SEEK_SET) < 0)
        return FailWith(errno, reason);
    // A record missing at the journal's end was found in what the cut above takes away: its
    // count is kept as a `lost` line.
    if (const int error = WriteUndoMarks(fd, keep, offered, scan->journal.missing, std::time(nullptr));
        error != 0) {
        // An unfinished mark is ignored by readers, but it is not left behind either.
        if (::ftruncate(fd, static_cast<off_t>(scan->markStart)) != 0) {
        }
        return FailWith(error, reason);
    }
    if (const int error = FlushToDisk(fd); error != 0)
        return FailWith(error, reason);
    return true;
}

bool SaveDamagedJournal(const JournalScan& scan, std::string* reason)
{
    FdHandle copy;
    std::string path = scan.journal.path + ".damaged";
    for (int n = 1; n < 1000; ++n) {
        copy.reset(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
        if (copy || errno != EEXIST)
            break;
        path = scan.journal.path + ".damaged." + std::to_string(n);
    }
    if (!copy)
        return FailWith(errno, reason);
    std::string block(64 * 1024, '\0');
    for (off_t offset = 0;;) {
        const ssize_t n = ::pread(scan.fd.get(), block.data(), block.size(), offset);
        if (n < 0 && errno == EINTR)
            continue;
        // A part that can't be read is copied as far as it can be.
        if (n <= 0)
            break;
        if (const int error = WriteAll(copy.get(), block.data(), static_cast<std::size_t>(n)); error != 0)
            return FailWith(error, reason);
        offset += n;
    }
    if (const int error = FlushToDisk(copy.get()); error != 0)
        return FailWith(error, reason);
    return true;
}

} // namespace pelrin
