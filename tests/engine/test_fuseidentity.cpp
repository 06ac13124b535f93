// A job on a file system whose directory listings do not give the files' inode numbers (as FUSE
// file systems without their own inode numbers, exFAT and overlay do): the journal records each
// file's own identity, so the undo brings every file back. The file system is a small in-memory
// FUSE one, run in a child process; the test needs root and /dev/fuse and says so when it skips.

#include "engine/journal/journal.h"
#include "engine/journal/journalreader.h"
#include "engine/job/renamer.h"
#include "engine/results/resultsfile.h"
#include "engine/scriptedquestion.h"
#include "engine/testdir.h"
#include "engine/undo/undo.h"
#include "engine/undojournal.h"
#include "engine/journal/volume.h"
#include "platform/os/handles.h"
#include "support/quietrun.h"

#define FUSE_USE_VERSION 31
#include <fuse.h>

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <linux/loop.h>
#include <linux/magic.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace pelrin {
namespace {

using testing::ScriptedQuestion;
using testing::TestDir;

// ---- The file system: paths to nodes, in the child process only ----

struct Node {
    bool dir = false;
    std::time_t changed = 0;    // the change time, which a rename moves on
    off_t size = 0;
    timespec modified{};        // the modification time, which a rename keeps
};

// Nonzero: the file system gives its own inode numbers, this one and up in the order of its
// paths, as a drive that numbers its files anew at every mount; 0: the library numbers them.
ino_t g_firstInode = 0;

std::map<std::string, Node>& Nodes()
{
    static std::map<std::string, Node> nodes;
    return nodes;
}

std::string Parent(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The inode number of path when the file system gives its own (0 otherwise).
ino_t InodeOf(const std::string& path)
{
    const auto it = Nodes().find(path);
    if (g_firstInode == 0 || it == Nodes().end())
        return 0;
    return g_firstInode + static_cast<ino_t>(std::distance(Nodes().begin(), it));
}

void* Init(fuse_conn_info*, fuse_config* config)
{
    // The library's own node numbers are the files' inode numbers; the listings say "unknown"
    // (4294967295), as exFAT through FUSE does. Nodes are remembered, so a file keeps its number.
    config->use_ino = g_firstInode != 0;
    config->readdir_ino = 0;
    config->remember = -1;
    return nullptr;
}

int GetAttr(const char* path, struct stat* st, fuse_file_info*)
{
    const auto it = Nodes().find(path);
    if (it == Nodes().end())
        return -ENOENT;
    *st = {};
    st->st_mode = it->second.dir ? (S_IFDIR | 0755) : (S_IFREG | 0644);
    st->st_nlink = it->second.dir ? 2 : 1;
    st->st_ctim.tv_sec = it->second.changed;
    st->st_mtim = it->second.modified;
    st->st_size = it->second.size;
    st->st_ino = InodeOf(path);
    return 0;
}

int ReadDir(const char* path, void* buffer, fuse_fill_dir_t fill, off_t, fuse_file_info*,
            fuse_readdir_flags)
{
    const std::string dir = path;
    fill(buffer, ".", nullptr, 0, fuse_fill_dir_flags{});
    fill(buffer, "..", nullptr, 0, fuse_fill_dir_flags{});
    for (const auto& [name, node] : Nodes()) {
        if (name == "/" || Parent(name) != dir)
            continue;
        struct stat st {};
        st.st_mode = node.dir ? S_IFDIR : S_IFREG;
        st.st_ino = InodeOf(name);
        fill(buffer, name.substr(name.rfind('/') + 1).c_str(), &st, 0, fuse_fill_dir_flags{});
    }
    return 0;
}

int Rename(const char* from, const char* to, unsigned int flags)
{
    if (flags & ~static_cast<unsigned int>(RENAME_NOREPLACE))
        return -EINVAL;
    auto& nodes = Nodes();
    const auto it = nodes.find(from);
    if (it == nodes.end())
        return -ENOENT;
    if (it->second.dir)
        return -EXDEV;   // not needed by the test
    if (nodes.count(to) != 0)
        return -EEXIST;   // never replaces, whatever the flags
    Node node = it->second;
    node.changed = std::time(nullptr);
    nodes.erase(it);
    nodes[to] = node;
    return 0;
}

// The files of a drive: their paths below its root (without the leading '/') and nodes.
using Files = std::map<std::string, Node>;

// Runs the file system named fsName with files on mountPoint until it is unmounted; in a child
// process. With a device (a block device's path) it is mounted as FUSE drivers of exFAT and NTFS
// mount a stick, "fuseblk" on that device, which is then its name.
[[noreturn]] void ServeFileSystem(const std::string& mountPoint, const Files& files,
                                  const std::string& fsName, ino_t firstInode,
                                  const std::string& device)
{
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    g_firstInode = firstInode;
    const std::time_t now = std::time(nullptr);
    Nodes()["/"] = Node{true, now};
    for (const auto& [file, node] : files) {
        const std::string path = "/" + file;
        for (std::string dir = Parent(path); dir != "/"; dir = Parent(dir))
            Nodes()[dir] = Node{true, now};
        Nodes()[path] = node;
    }
    fuse_operations ops{};
    ops.init = Init;
    ops.getattr = GetAttr;
    ops.readdir = ReadDir;
    ops.rename = Rename;
    std::string program = "pelrin-test-fs", dashO = "-o";
    std::string name = device.empty() ? "fsname=" + fsName : "blkdev,fsname=" + device;
    char* argv[] = {program.data(), dashO.data(), name.data(), nullptr};
    fuse_args args = FUSE_ARGS_INIT(3, argv);
    fuse* fs = ::fuse_new(&args, &ops, sizeof ops, nullptr);
    if (!fs || ::fuse_mount(fs, mountPoint.c_str()) != 0)
        ::_exit(2);
    ::fuse_loop(fs);
    ::fuse_unmount(fs);
    ::_exit(0);
}

bool IsFuse(const std::string& path)
{
    struct statfs fs {};
    return ::statfs(path.c_str(), &fs) == 0 && fs.f_type == FUSE_SUPER_MAGIC;
}

// The inode number the listing of dir gives for name.
ino_t ListedInode(const std::string& dir, const std::string& name)
{
    DIR* d = ::opendir(dir.c_str());
    if (!d)
        return 0;
    ino_t ino = 0;
    while (const dirent* e = ::readdir(d)) {
        if (name == e->d_name)
            ino = e->d_ino;
    }
    ::closedir(d);
    return ino;
}

// The test's file system served by a child process on a mount point, unmounted when it goes. The
// volume is named fsName and the test process's id: the same name is the same volume within one
// test, and tests run at once never see each other's volumes as theirs.
class Served {
public:
    Served(const std::string& mountPoint, const Files& files, const std::string& fsName,
           ino_t firstInode = 0, const std::string& device = "")
        : m_path(mountPoint)
    {
        const std::string volume = fsName + "." + std::to_string(::getpid());
        m_server = ::fork();
        if (m_server == 0)
            ServeFileSystem(mountPoint, files, volume, firstInode, device);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (m_server > 0 && !IsFuse(m_path) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ~Served() { Unmount(); }
    Served(const Served&) = delete;
    Served& operator=(const Served&) = delete;

    bool Mounted() const { return m_server > 0 && IsFuse(m_path); }
    void Unmount()
    {
        if (m_server <= 0)
            return;
        // Not lazily when it can be helped: a fuseblk mount lets its device go only once it is
        // gone, and the next stick goes into that slot.
        if (::umount(m_path.c_str()) != 0)
            ::umount2(m_path.c_str(), MNT_DETACH);
        ::kill(m_server, SIGKILL);
        ::waitpid(m_server, nullptr, 0);
        m_server = -1;
    }

private:
    std::string m_path;
    pid_t m_server = -1;
};

// Why this test can't mount a FUSE file system here; empty when it can.
std::string CannotMount()
{
    if (::geteuid() != 0)
        return "mounting the test's FUSE file system needs root";
    const int fd = ::open("/dev/fuse", O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return std::string("/dev/fuse cannot be opened: ") + std::strerror(errno);
    ::close(fd);
    return {};
}

// The files below dir as a drive holds them: their sizes and modification times.
Files FilesBelow(const TestDir& dir)
{
    Files files;
    for (const std::string& entry : dir.list()) {
        struct stat st {};
        if (entry.ends_with("/") || ::lstat((dir / entry).c_str(), &st) != 0)
            continue;
        files[entry] = Node{false, st.st_ctim.tv_sec, st.st_size, st.st_mtim};
    }
    return files;
}

// Runs the job on top, its journal in state; the journal's path.
std::string RunJob(const std::string& top, const std::string& state, int* renamed)
{
    JobState job;
    job.typecode = {true, false, false, false};
    JobJournal journal;
    std::string reason;
    EXPECT_TRUE(journal.Create(state, top, &reason)) << reason;
    ScriptedQuestion question;
    Renamer renamer(job, question, RenamerHooks{.recorder = &journal});
    EXPECT_TRUE(renamer.ScanDirectoryTree(top));
    const std::string path = journal.Path();
    EXPECT_TRUE(journal.Close(&reason)) << reason;
    *renamed = job.nrenamed;
    return path;
}

TEST(FuseIdentity, JobWhereTheListingGivesOtherInodesIsTakenBack)
{
    if (const std::string why = CannotMount(); !why.empty())
        GTEST_SKIP() << why;

    TestDir mount, state, out;
    const std::time_t now = std::time(nullptr);
    Files files;
    for (const char* name : {"01 A.mp3", "02 B.mp3", "sub/03 C.mp3", "sub/04 D.mp3", "Plain.mp3"})
        files[name] = Node{false, now, 0, {now, 0}};
    Served served(mount.path(), files, "pelrin-test-fs");
    ASSERT_TRUE(served.Mounted()) << "the test's file system was not mounted";
    const std::vector<std::string> before = mount.list();

    // The premise: the listing's inode is not the file's.
    struct stat st {};
    ASSERT_EQ(::lstat((mount / "01 A.mp3").c_str(), &st), 0);
    ASSERT_NE(ListedInode(mount.path(), "01 A.mp3"), st.st_ino);

    JobState job;
    job.typecode = {true, false, false, false};
    JobJournal journal;
    std::string reason;
    ASSERT_TRUE(journal.Create(state.path(), mount.path(), &reason)) << reason;
    ScriptedQuestion question;
    Renamer renamer(job, question, RenamerHooks{.recorder = &journal});
    ASSERT_TRUE(renamer.ScanDirectoryTree(mount.path()));
    const std::string path = journal.Path();
    ASSERT_TRUE(journal.Close(&reason)) << reason;
    ASSERT_EQ(job.nrenamed, 4);

    Journal read;
    ASSERT_TRUE(ReadJournal(path, &read, &reason)) << reason;
    std::vector<JournalEntry> entries;
    ASSERT_TRUE(ReadJournalEntries(path, &entries, &reason)) << reason;
    ASSERT_EQ(entries.size(), 4u);
    for (const JournalEntry& entry : entries) {
        ASSERT_EQ(::lstat(entry.newPath.c_str(), &st), 0) << entry.newPath;
        EXPECT_EQ(entry.inode, st.st_ino) << entry.newPath;
        EXPECT_EQ(entry.device, st.st_dev) << entry.newPath;
    }

    ResultsFile results;
    ASSERT_TRUE(results.Create(out.path(), &reason)) << reason;
    JobState undoState;
    Journal recorded;
    recorded.path = path;
    // A FUSE program without a device: nothing tells this drive from another, the user says it.
    const UndoResult undone = testing::UndoJournal(recorded, &results, undoState, true);
    ASSERT_TRUE(results.Close(&reason)) << reason;
    EXPECT_EQ(undone.renamedBack, 4) << out.read("results.txt");
    EXPECT_EQ(undone.notRenamedBack, 0) << out.read("results.txt");
    EXPECT_EQ(mount.list(), before);
}

// The files of the stick the remount tests use: four to rename in two folders, one to keep, each
// with a size and time of its own.
Files StickFiles()
{
    Files files;
    const std::vector<std::string> names = {"01 A.mp3", "02 B.mp3", "sub/03 C.mp3", "sub/04 D.mp3",
                                            "Plain.mp3"};
    for (std::size_t i = 0; i < names.size(); ++i)
        files[names[i]] = Node{false, 1700000000, static_cast<off_t>(100 + i),
                               {1700000000 + static_cast<std::time_t>(i), 123456789}};
    return files;
}

// A drive that numbers its inodes anew at every mount, unmounted after the job and mounted again
// elsewhere: the undo finds the job's folder by the drive's name and each file by its size and
// time. A drive of another name with the same folders at the job's place is not the job's.
TEST(FuseIdentity, ADrivePluggedInAgainIsTakenBackAndAnotherIsRefused)
{
    if (const std::string why = CannotMount(); !why.empty())
        GTEST_SKIP() << why;

    TestDir first, second, state, out;
    Files files = StickFiles();
    std::string path;
    struct stat before {};
    {
        Served stick(first.path(), files, "pelrin-stick-1", 100);
        ASSERT_TRUE(stick.Mounted()) << "the test's file system was not mounted";
        int renamed = 0;
        path = RunJob(first.path(), state.path(), &renamed);
        ASSERT_EQ(renamed, 4);
        ASSERT_EQ(::lstat((first / "A.mp3").c_str(), &before), 0);
        files = FilesBelow(first);
    }
    Journal read;
    std::string reason;
    ASSERT_TRUE(ReadJournal(path, &read, &reason)) << reason;
    EXPECT_EQ(read.version, kJournalVolumeVersion);
    EXPECT_TRUE(read.volume.ends_with(":pelrin-stick-1." + std::to_string(::getpid()))) << read.volume;
    EXPECT_EQ(read.underVolume, "");
    const Files renamed = files;

    // Another drive with the same files at the job's place: refused, nothing touched.
    {
        Served other(first.path(), files, "pelrin-stick-2", 100);
        ASSERT_TRUE(other.Mounted());
        JobState undoState;
        Journal recorded;
        recorded.path = path;
        const UndoResult undone = testing::UndoJournal(recorded, nullptr, undoState);
        EXPECT_EQ(undone.refusal, first.path() + " is not the folder of this job");
        EXPECT_EQ(FilesBelow(first).size(), renamed.size());
        EXPECT_EQ(FilesBelow(first).count("A.mp3"), 1u);
    }

    // The drive again, at another place, with other inode numbers and one file edited since.
    files["B.mp3"].modified.tv_sec += 60;
    Served stick(second.path(), files, "pelrin-stick-1", 500);
    ASSERT_TRUE(stick.Mounted());
    struct stat again {};
    ASSERT_EQ(::lstat((second / "A.mp3").c_str(), &again), 0);
    ASSERT_NE(again.st_ino, before.st_ino);

    ResultsFile results;
    ASSERT_TRUE(results.Create(out.path(), &reason)) << reason;
    JournalUndo undo;
    ASSERT_TRUE(undo.Prepare(path)) << undo.Refusal();
    EXPECT_TRUE(undo.DriveUnknown());
    undo.SameDrive(true);
    std::vector<std::string> asked;
    undo.AskAboutChanged([&](const std::vector<std::string>& changed) {
        asked = changed;
        return true;
    });
    JobState undoState;
    const UndoResult undone = undo.Run(&results, undoState);
    ASSERT_TRUE(results.Close(&reason)) << reason;
    EXPECT_EQ(undone.renamedBack, 4) << out.read("results.txt");
    EXPECT_EQ(undone.notRenamedBack, 0) << out.read("results.txt");
    EXPECT_EQ(asked, std::vector<std::string>{second / "B.mp3"});
    std::vector<std::string> now;
    for (const auto& [name, node] : FilesBelow(second))
        now.push_back(name);
    EXPECT_EQ(now, (std::vector<std::string>{"01 A.mp3", "02 B.mp3", "Plain.mp3", "sub/03 C.mp3",
                                             "sub/04 D.mp3"}));
    EXPECT_NE(out.read("results.txt").find("'" + (second / "A.mp3") + "' is now '" +
                                           (second / "01 A.mp3") + "'"),
              std::string::npos)
        << out.read("results.txt");
}

// pelrin-cli with its standard output thrown away: its exit status and standard error.
testing::QuietRun RunCli(const std::vector<std::string>& args)
{
    return testing::RunQuietly(PELRIN_CLI, args);
}

std::vector<std::string> NamesOf(const Files& files)
{
    std::vector<std::string> names;
    for (const auto& [name, node] : files)
        names.push_back(name);
    return names;
}

// The program as a user runs it on a USB stick that numbers its inodes anew at every mount: a
// job, the stick unplugged and plugged in again (at the same, then at another mount point), and
// `pelrin-cli --undo -y` brings every file back; the job is named where the stick is now. Another
// stick with the same folder names at the job's place is refused and nothing is touched.
TEST(FuseIdentity, PelrinCliTakesBackAJobOnAStickPluggedInAgain)
{
    if (const std::string why = CannotMount(); !why.empty())
        GTEST_SKIP() << why;

    TestDir first, second, out;
    Files files = StickFiles();
    const std::vector<std::string> original = NamesOf(files);
    // The job on the stick at the first mount point; the files as the stick holds them after it.
    auto job = [&]() {
        Served stick(first.path(), files, "pelrin-stick-1", 100);
        EXPECT_TRUE(stick.Mounted()) << "the test's file system was not mounted";
        const testing::QuietRun run = RunCli({"--skip", "-q", "-o", out / "job.txt", first.path()});
        EXPECT_EQ(run.status, 0) << run.err;
        return FilesBelow(first);
    };

    struct Place {
        const char* what;
        const TestDir* at;
    };
    for (const Place& place : {Place{"the same mount point", &first}, Place{"another mount point", &second}}) {
        SCOPED_TRACE(place.what);
        const Files renamed = job();
        ASSERT_EQ(renamed.count("A.mp3"), 1u);
        Served stick(place.at->path(), renamed, "pelrin-stick-1", 700);
        ASSERT_TRUE(stick.Mounted());
        // Without a terminal to ask on, the job is named and nothing is done.
        const testing::QuietRun asked = RunCli({"--undo", "--same-drive"});
        EXPECT_EQ(asked.status, 2) << asked.err;
        EXPECT_NE(asked.err.find(" in " + place.at->path() + " (4 renames)"), std::string::npos)
            << asked.err;
        // The stick's FUSE program gives no identity of the medium: the user says it is the
        // job's stick.
        const testing::QuietRun undo = RunCli({"--undo", "-y", "--same-drive", "-o", out / "undo.txt"});
        EXPECT_EQ(undo.status, 0) << undo.err;
        EXPECT_EQ(NamesOf(FilesBelow(*place.at)), original) << out.read("undo.txt");
    }

    const Files renamed = job();
    Served other(first.path(), renamed, "pelrin-stick-2", 100);
    ASSERT_TRUE(other.Mounted());
    const testing::QuietRun undo = RunCli({"--undo", "-y", "--same-drive"});
    EXPECT_EQ(undo.status, 2) << undo.err;
    EXPECT_NE(undo.err.find(first.path() + " is not the folder of this job"), std::string::npos)
        << undo.err;
    EXPECT_EQ(NamesOf(FilesBelow(first)), NamesOf(renamed));
}

// The journal's last job, as the undo finds it.
Journal LastJob()
{
    Journal last;
    EXPECT_TRUE(LastUndoableJournal(JournalDirectory(), &last));
    return last;
}

// A FUSE drive whose program has no device: nothing tells it from another drive that the same
// program serves with the same folders. The undo asks; -y does not answer that, --same-drive
// does. A copy that holds the names from before the job gets nothing renamed, and the job stays
// offered for the drive it was made on.
TEST(FuseIdentity, PelrinCliAsksWhetherADriveWithoutIdentityIsTheJobs)
{
    if (const std::string why = CannotMount(); !why.empty())
        GTEST_SKIP() << why;

    TestDir mount, out;
    const Files files = StickFiles();
    Files renamed;
    {
        Served stick(mount.path(), files, "pelrin-stick-1", 100);
        ASSERT_TRUE(stick.Mounted()) << "the test's file system was not mounted";
        const testing::QuietRun run = RunCli({"--skip", "-q", "-o", out / "job.txt", mount.path()});
        ASSERT_EQ(run.status, 0) << run.err;
        renamed = FilesBelow(mount);
    }
    EXPECT_TRUE(LastJob().volume.starts_with("unknown:")) << LastJob().volume;
    EXPECT_FALSE(VolumeIsKnown(LastJob().volume));

    {
        Served stick(mount.path(), renamed, "pelrin-stick-1", 700);
        ASSERT_TRUE(stick.Mounted());
        const testing::QuietRun yes = RunCli({"--undo", "-y"});
        EXPECT_EQ(yes.status, 2) << yes.err;
        EXPECT_NE(yes.err.find("the drive of " + mount.path() + " cannot be told from another "
                               "with the same folders"),
                  std::string::npos)
            << yes.err;
        EXPECT_NE(yes.err.find("--same-drive"), std::string::npos) << yes.err;
        EXPECT_EQ(NamesOf(FilesBelow(mount)), NamesOf(renamed));
    }
    {
        // A copy made from the collection before the job, in the stick's place.
        Served copy(mount.path(), files, "pelrin-stick-1", 700);
        ASSERT_TRUE(copy.Mounted());
        const testing::QuietRun undo = RunCli({"--undo", "-y", "--same-drive"});
        EXPECT_EQ(undo.status, 1) << undo.err;
        EXPECT_NE(undo.err.find("Nothing was renamed back: all 4 files of the job already have "
                                "their old names"),
                  std::string::npos)
            << undo.err;
        EXPECT_EQ(NamesOf(FilesBelow(mount)), NamesOf(files));
        EXPECT_EQ(LastJob().state, JournalState::kOffered);
        EXPECT_EQ(LastJob().records, 4u);
    }
    Served stick(mount.path(), renamed, "pelrin-stick-1", 900);
    ASSERT_TRUE(stick.Mounted());
    const testing::QuietRun undo = RunCli({"--undo", "-y", "--same-drive", "-o", out / "undo.txt"});
    EXPECT_EQ(undo.status, 0) << undo.err;
    EXPECT_EQ(NamesOf(FilesBelow(mount)), NamesOf(files)) << out.read("undo.txt");
}

// A loop device held for a test: images go into its slot and come out again, as sticks into
// one USB port. Why() says why there is none.
class LoopSlot {
public:
    LoopSlot()
    {
        FdHandle control(::open("/dev/loop-control", O_RDWR | O_CLOEXEC));
        const int number = control ? ::ioctl(control.get(), LOOP_CTL_GET_FREE) : -1;
        if (number < 0)
            m_why = std::string("no loop device can be had: ") + std::strerror(errno);
        else
            m_path = "/dev/loop" + std::to_string(number);
    }
    ~LoopSlot() { Eject(); }
    LoopSlot(const LoopSlot&) = delete;
    LoopSlot& operator=(const LoopSlot&) = delete;

    const std::string& Why() const { return m_why; }
    const std::string& Path() const { return m_path; }
    // Puts the image into the slot; the error text, empty when it is in. The image taken out
    // before may still be held by the file system that was mounted from it, which lets it go once
    // its unmount has finished: that is waited for.
    std::string Insert(const std::string& image)
    {
        FdHandle file(::open(image.c_str(), O_RDWR | O_CLOEXEC));
        m_fd = FdHandle(::open(m_path.c_str(), O_RDWR | O_CLOEXEC));
        if (!file || !m_fd)
            return image + " or " + m_path + " cannot be opened: " + std::strerror(errno);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (::ioctl(m_fd.get(), LOOP_SET_FD, file.get()) != 0) {
            if (errno != EBUSY || std::chrono::steady_clock::now() > deadline)
                return image + " cannot go into " + m_path + ": " + std::strerror(errno);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return {};
    }
    // Takes the image out: at once, or as soon as nothing holds the device any more.
    void Eject()
    {
        if (m_fd)
            ::ioctl(m_fd.get(), LOOP_CLR_FD, 0);
        m_fd.reset();
    }

private:
    std::string m_why;
    std::string m_path;
    FdHandle m_fd;
};

// An image of a drive whose file system has the UUID given (the ext2 superblock's magic and
// UUID, all a reader of the file system's identity looks at; the files are the FUSE program's).
void WriteImage(const std::string& path, const std::array<unsigned char, 16>& uuid)
{
    std::string bytes(64 * 1024, '\0');
    constexpr std::size_t kSuperblock = 1024;
    bytes[kSuperblock + 0x38] = '\x53';   // EXT2_SUPER_MAGIC, little-endian
    bytes[kSuperblock + 0x39] = '\xEF';
    std::copy(uuid.begin(), uuid.end(), bytes.begin() + kSuperblock + 0x68);
    std::ofstream(path, std::ios::binary) << bytes;
}

// Stick A in a slot: a job renames 4 files. Then stick B in the same slot (the same file system
// type, the same folders), once holding a copy of A made after the job and once the names from
// before it: the undo refuses both, renames nothing, and the job stays offered; with A back in the
// slot the undo takes the job back.
TEST(FuseIdentity, TwoSticksInOneSlotAreToldApartByTheirFileSystems)
{
    if (const std::string why = CannotMount(); !why.empty())
        GTEST_SKIP() << why;
    LoopSlot slot;
    if (!slot.Why().empty())
        GTEST_SKIP() << slot.Why();

    TestDir mount, images, out;
    WriteImage(images / "a.img", {0x4a, 0x1b, 0x22, 0xc3, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    WriteImage(images / "b.img", {0x77, 0x1b, 0x22, 0xc3, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    const Files files = StickFiles();
    Files renamed;
    ASSERT_EQ(slot.Insert(images / "a.img"), "");
    {
        Served stick(mount.path(), files, "", 100, slot.Path());
        ASSERT_TRUE(stick.Mounted()) << "the test's file system was not mounted on " << slot.Path();
        const testing::QuietRun run = RunCli({"--skip", "-q", "-o", out / "job.txt", mount.path()});
        ASSERT_EQ(run.status, 0) << run.err;
        renamed = FilesBelow(mount);
    }
    EXPECT_EQ(LastJob().volume, "uuid:4a1b22c3-0102-0304-0506-0708090a0b0c");

    slot.Eject();
    ASSERT_EQ(slot.Insert(images / "b.img"), "");
    struct Copy {
        const char* what;
        const Files* files;
    };
    for (const Copy& copy : {Copy{"a copy of A made after the job", &renamed},
                             Copy{"the names from before the job", &files}}) {
        SCOPED_TRACE(copy.what);
        Served other(mount.path(), *copy.files, "", 700, slot.Path());
        ASSERT_TRUE(other.Mounted());
        // Not even --same-drive makes it A: the drive is known to be another.
        const testing::QuietRun undo = RunCli({"--undo", "-y", "--same-drive"});
        EXPECT_EQ(undo.status, 2) << undo.err;
        EXPECT_NE(undo.err.find(mount.path() + " is not the folder of this job"), std::string::npos)
            << undo.err;
        EXPECT_EQ(NamesOf(FilesBelow(mount)), NamesOf(*copy.files));
        EXPECT_EQ(LastJob().state, JournalState::kOffered);
    }

    slot.Eject();
    ASSERT_EQ(slot.Insert(images / "a.img"), "");
    Served stick(mount.path(), renamed, "", 900, slot.Path());
    ASSERT_TRUE(stick.Mounted());
    const testing::QuietRun undo = RunCli({"--undo", "-y", "-o", out / "undo.txt"});
    EXPECT_EQ(undo.status, 0) << undo.err;
    EXPECT_EQ(NamesOf(FilesBelow(mount)), NamesOf(files)) << out.read("undo.txt");
}

} // namespace
} // namespace pelrin
