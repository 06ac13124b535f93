// A job on a file system whose directory listings do not give the files' inode numbers (as FUSE
// file systems without their own inode numbers, exFAT and overlay do): the journal records each
// file's own identity, so the undo brings every file back. The file system is a small in-memory
// FUSE one, run in a child process; the test needs root and /dev/fuse and says so when it skips.

#include "engine/journal.h"
#include "engine/journalreader.h"
#include "engine/renamer.h"
#include "engine/resultsfile.h"
#include "engine/scriptedquestion.h"
#include "engine/testdir.h"
#include "engine/undo.h"
#include "engine/undojournal.h"

#define FUSE_USE_VERSION 31
#include <fuse.h>

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <ctime>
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
    std::time_t changed = 0;
};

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

void* Init(fuse_conn_info*, fuse_config* config)
{
    // The library's own node numbers are the files' inode numbers; the listings say "unknown"
    // (4294967295), as exFAT through FUSE does. Nodes are remembered, so a file keeps its number.
    config->use_ino = 0;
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
    st->st_ctim.tv_sec = st->st_mtim.tv_sec = it->second.changed;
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

// Runs the file system on mountPoint until it is unmounted; in a child process.
[[noreturn]] void ServeFileSystem(const std::string& mountPoint,
                                  const std::vector<std::string>& files)
{
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    const std::time_t now = std::time(nullptr);
    Nodes()["/"] = Node{true, now};
    for (const std::string& file : files) {
        const std::string path = "/" + file;
        for (std::string dir = Parent(path); dir != "/"; dir = Parent(dir))
            Nodes()[dir] = Node{true, now};
        Nodes()[path] = Node{false, now};
    }
    fuse_operations ops{};
    ops.init = Init;
    ops.getattr = GetAttr;
    ops.readdir = ReadDir;
    ops.rename = Rename;
    char program[] = "pelrin-test-fs";
    char* argv[] = {program, nullptr};
    fuse_args args = FUSE_ARGS_INIT(1, argv);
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

TEST(FuseIdentity, JobWhereTheListingGivesOtherInodesIsTakenBack)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "mounting the test's FUSE file system needs root";
    if (const int fd = ::open("/dev/fuse", O_RDWR | O_CLOEXEC); fd < 0)
        GTEST_SKIP() << "/dev/fuse cannot be opened: " << std::strerror(errno);
    else
        ::close(fd);

    TestDir mount, state, out;
    const std::vector<std::string> files = {"01 A.mp3", "02 B.mp3", "sub/03 C.mp3",
                                            "sub/04 D.mp3", "Plain.mp3"};
    const pid_t server = ::fork();
    ASSERT_GE(server, 0);
    if (server == 0)
        ServeFileSystem(mount.path(), files);
    struct Unmount {
        const std::string& path;
        pid_t server;
        ~Unmount()
        {
            ::umount2(path.c_str(), MNT_DETACH);
            ::kill(server, SIGKILL);
            ::waitpid(server, nullptr, 0);
        }
    } unmount{mount.path(), server};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!IsFuse(mount.path()) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(IsFuse(mount.path())) << "the test's file system was not mounted";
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
    const UndoResult undone = testing::UndoJournal(recorded, &results, undoState);
    ASSERT_TRUE(results.Close(&reason)) << reason;
    EXPECT_EQ(undone.renamedBack, 4) << out.read("results.txt");
    EXPECT_EQ(undone.notRenamedBack, 0) << out.read("results.txt");
    EXPECT_EQ(mount.list(), before);
}

} // namespace
} // namespace pelrin
