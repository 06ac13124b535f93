// The settings file under trouble: writes that fail, symbolic links, and several programs writing
// at once. Each failing case makes the write really fail, also for root, and checks that the old
// file is byte-for-byte the same and no temporary file is left.

#include "settings/initext.h"
#include "settings/profile.h"
#include "settings/settings_fixture.h"

#include <gtest/gtest.h>

#include <csignal>
#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

namespace pelrin {
namespace {

using testing_support::ScopedEnv;
using testing_support::SettingsDir;

// Runs `body` in a child process and returns its exit code (-1 when it did not exit normally).
int RunInChild(const std::function<int()>& body)
{
    const pid_t pid = ::fork();
    if (pid == 0)
        ::_exit(body());
    if (pid < 0)
        return -1;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The ordinary user that tests running as root become in a child process.
constexpr uid_t kNobody = 65534;
constexpr gid_t kNoGroup = 65534;

// In a child process of a test running as root: gives up root for good, with no supplementary
// groups left over. False when that fails.
bool BecomeNobody()
{
    return ::setgroups(0, nullptr) == 0 && ::setgid(kNoGroup) == 0 && ::setuid(kNobody) == 0 &&
           ::geteuid() == kNobody;
}

// A settings file of a few kilobytes, so that a short file-size limit cuts its rewrite.
std::string LargeSettingsFile()
{
    std::string text = "; Settings kept by hand\n[PelRin]\nPicCode=0010\nTypeCode=1000\n\n[Notes]\n";
    for (int i = 0; i < 100; ++i)
        text += "line" + std::to_string(i) + "=some text that another program keeps here\n";
    return text;
}

TEST_F(SettingsDir, AWriteCutShortByAFullDiskLeavesTheOldFile)
{
    // A file-size limit makes write() fail with EFBIG part way through the temporary file, as a
    // full disk would; unlike folder permissions it also stops root.
    const std::string old = LargeSettingsFile();
    WriteText(SettingsFile(), old);
    const rlim_t limit = old.size() / 2;
    const int code = RunInChild([limit] {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit small{limit, limit};
        if (::setrlimit(RLIMIT_FSIZE, &small) != 0)
            return 2;
        return WritePrivateProfileString(kSettingsSection, kPicCodeKey, "0001", kSettingsFileName)
                   ? 1
                   : 0;
    });
    EXPECT_EQ(code, 0) << "the write should have failed and said so (2: no limit set)";
    EXPECT_EQ(ReadText(SettingsFile()), old);
    EXPECT_EQ(Listing(ConfigFolder()), FileAndLock()) << "the temporary file was not removed";

    // The same write without the limit goes through, so the failure above came from the limit.
    ASSERT_TRUE(Write(kPicCodeKey, "0001"));
    EXPECT_EQ(Read(kPicCodeKey), "0001");
}

// A writer killed between creating its temporary file and renaming it leaves the file behind. The
// next write removes those of writers that are gone, and no other file: not the temporary file of
// a running process (a writer may be at work), not a folder, not files of other names.
TEST_F(SettingsDir, AWriteRemovesTheTemporaryFilesOfDeadWriters)
{
    // A real writer killed in the middle: past the file-size limit, SIGXFSZ ends it while it
    // writes its temporary file.
    const std::string old = LargeSettingsFile();
    WriteText(SettingsFile(), old);
    const rlim_t limit = old.size() / 2;
    const pid_t dead = ::fork();
    ASSERT_GE(dead, 0);
    if (dead == 0) {
        const rlimit small{limit, limit};
        const rlimit noCore{0, 0};
        if (::setrlimit(RLIMIT_CORE, &noCore) != 0 || ::setrlimit(RLIMIT_FSIZE, &small) != 0)
            ::_exit(2);
        WritePrivateProfileString(kSettingsSection, kPicCodeKey, "0001", kSettingsFileName);
        ::_exit(3);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(dead, &status, 0), dead);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << "the writer was not killed";
    ASSERT_TRUE(::kill(dead, 0) != 0 && errno == ESRCH) << "the writer's process id is in use again";
    const std::string tmp = std::string(".") + kSettingsFileName + ".tmp-";
    const std::string deadPid = std::to_string(dead);
    std::set<std::string> left = Listing(ConfigFolder());
    for (const std::string& name : FileAndLock())
        left.erase(name);
    ASSERT_EQ(left.size(), 1u) << "the killed writer left no temporary file";
    ASSERT_TRUE(left.begin()->starts_with(tmp + deadPid + "-")) << *left.begin();
    ASSERT_EQ(ReadText(SettingsFile()), old);

    // More names of that prefix, made by hand, and files that must stay.
    const std::set<std::string> stale = {
        tmp + deadPid + "-17", tmp + deadPid + "-3x", tmp + deadPid, tmp + "junk", tmp,
    };
    const std::string live = tmp + std::to_string(::getpid()) + "-5";  // a write in progress
    const std::set<std::string> kept = {
        live,
        tmp + "1-0",  // process 1 is alive; for a user it is another user's process
        std::string(".") + kSettingsFileName + ".tmpx",
        std::string(kSettingsFileName) + ".tmp-" + deadPid + "-0",
        ".OTHER.INI.tmp-" + deadPid + "-0",
        "notes.txt",
    };
    for (const std::set<std::string>* names : {&stale, &kept})
        for (const std::string& name : *names)
            WriteText(ConfigFolder() / name, "[PelRin]\nPicCode=01");  // cut short
    const std::string staleFolder = tmp + deadPid + "-9";
    std::filesystem::create_directories(ConfigFolder() / staleFolder / "inside");

    ASSERT_TRUE(Write(kPicCodeKey, "0001"));
    EXPECT_EQ(Read(kPicCodeKey), "0001");
    std::set<std::string> expected = kept;
    expected.merge(FileAndLock());
    expected.insert(staleFolder);
    EXPECT_EQ(Listing(ConfigFolder()), expected);
    EXPECT_EQ(ReadText(ConfigFolder() / live), "[PelRin]\nPicCode=01");
    EXPECT_TRUE(std::filesystem::exists(ConfigFolder() / staleFolder / "inside"));
}

// A user who takes the write permission away from the settings file freezes it: the write fails
// and the file, its mode and its inode stay as they were, also when it is reached through a link.
TEST_F(SettingsDir, AFileWithoutWritePermissionIsNotReplaced)
{
    const std::string old = "; frozen by hand\r\n[PelRin]\r\nPicCode=0010\r\n";
    const std::filesystem::path linkTarget = Root() / "dotfiles" / "pelrin.ini";
    struct Row {
        const char* name;
        mode_t mode;
        bool throughLink;
        bool written;
    };
    const Row rows[] = {
        {"read-only for everyone", 0444, false, false},
        {"readable by the owner only", 0400, false, false},
        {"read-only target of a symbolic link", 0444, true, false},
        {"writable", 0644, false, true},
        {"writable target of a symbolic link", 0600, true, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::filesystem::remove(SettingsFile());
        std::filesystem::remove(linkTarget);
        const std::filesystem::path file = row.throughLink ? linkTarget : SettingsFile();
        WriteText(file, old);
        if (row.throughLink) {
            std::filesystem::create_directories(ConfigFolder());
            std::filesystem::create_symlink(linkTarget, SettingsFile());
        }
        ASSERT_EQ(::chmod(file.c_str(), row.mode), 0);
        struct stat before {};
        ASSERT_EQ(::stat(file.c_str(), &before), 0);

        EXPECT_EQ(Write(kPicCodeKey, "0001"), row.written);
        EXPECT_EQ(ReadText(file), row.written ? "; frozen by hand\r\n[PelRin]\r\nPicCode=0001\r\n" : old);
        struct stat after {};
        ASSERT_EQ(::stat(file.c_str(), &after), 0);
        EXPECT_EQ(after.st_mode & 07777, row.mode);
        EXPECT_EQ(after.st_ino == before.st_ino, !row.written) << "replaced: " << !row.written;
        EXPECT_EQ(Listing(ConfigFolder()), FileAndLock());
        if (row.throughLink) {
            EXPECT_EQ(Listing(linkTarget.parent_path()), std::set<std::string>{"pelrin.ini"});
        }
    }
}

// Who may change the file follows the kernel's rule for an ordinary user (owner, then group, then
// other bits; a write bit of a class that does not apply does not count), and for root any write
// bit. The ordinary user runs in a child process that gives up root; the config folder is that
// user's, so only the file's own permission can stop the write.
TEST_F(SettingsDir, WhoMayChangeAFileFollowsItsOwnerAndModeBits)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to give the file other owners and to become another user";
    ASSERT_EQ(::chmod(Root().c_str(), 0755), 0);
    std::filesystem::create_directories(ConfigFolder());
    ASSERT_EQ(::chown(ConfigFolder().c_str(), kNobody, kNoGroup), 0);
    ASSERT_EQ(::chmod(ConfigFolder().c_str(), 0755), 0);

    const std::string old = "[PelRin]\nPicCode=0010\n";
    struct Row {
        const char* name;
        uid_t owner;
        gid_t group;
        mode_t mode;
        bool userWrites;  // the ordinary user kNobody
        bool rootWrites;
    };
    const Row rows[] = {
        {"the user's writable file", kNobody, kNoGroup, 0644, true, true},
        {"the user's read-only file", kNobody, kNoGroup, 0444, false, false},
        {"the user's file writable by its group only", kNobody, kNoGroup, 0464, false, true},
        {"root's file writable by its owner", 0, 0, 0644, false, true},
        {"root's file writable by its group, the user's group", 0, kNoGroup, 0464, true, true},
        {"root's file writable by everyone", 0, 0, 0666, true, true},
        {"root's read-only file", 0, 0, 0444, false, false},
    };
    for (const Row& row : rows) {
        for (const bool asUser : {true, false}) {
            SCOPED_TRACE(std::string(row.name) + (asUser ? ", written by the user" : ", written by root"));
            std::filesystem::remove(SettingsFile());
            WriteText(SettingsFile(), old);
            ASSERT_EQ(::chown(SettingsFile().c_str(), row.owner, row.group), 0);
            ASSERT_EQ(::chmod(SettingsFile().c_str(), row.mode), 0);
            struct stat before {};
            ASSERT_EQ(::stat(SettingsFile().c_str(), &before), 0);

            bool written = false;
            if (asUser) {
                const std::string folder = ConfigFolder().string();
                const int code = RunInChild([&folder] {
                    if (!BecomeNobody())
                        return 2;
                    if (::access(folder.c_str(), W_OK) != 0)
                        return 3;  // the folder would stop the write: the test would prove nothing
                    return Write(kPicCodeKey, "0001") ? 0 : 1;
                });
                ASSERT_TRUE(code == 0 || code == 1) << "2: could not become the user, 3: folder "
                                                       "not writable; got " << code;
                written = code == 0;
                EXPECT_EQ(written, row.userWrites);
            } else {
                written = Write(kPicCodeKey, "0001");
                EXPECT_EQ(written, row.rootWrites);
            }

            EXPECT_EQ(ReadText(SettingsFile()), written ? "[PelRin]\nPicCode=0001\n" : old);
            struct stat after {};
            ASSERT_EQ(::stat(SettingsFile().c_str(), &after), 0);
            EXPECT_EQ(after.st_mode & 07777, row.mode);
            if (!written) {
                EXPECT_EQ(after.st_ino, before.st_ino) << "a refused write replaced the file";
            }
            if (!asUser) {
                EXPECT_EQ(after.st_uid, row.owner) << "root's write changed the owner";
            }
            EXPECT_EQ(Listing(ConfigFolder()), FileAndLock());
        }
    }
}

TEST_F(SettingsDir, AConfigPathThroughARegularFileFailsAndCreatesNothing)
{
    WriteText(Root() / "plain", "not a folder\n");
    ScopedEnv xdg("XDG_CONFIG_HOME", (Root() / "plain" / "config").c_str());
    EXPECT_FALSE(Write(kPicCodeKey, "0010"));
    EXPECT_EQ(ReadText(Root() / "plain"), "not a folder\n");
    EXPECT_EQ(Listing(Root()), std::set<std::string>{"plain"});
    EXPECT_EQ(Read(kPicCodeKey), "");
}

TEST_F(SettingsDir, WritesThroughASymbolicLinkToItsTarget)
{
    const std::filesystem::path target = Root() / "dotfiles" / "pelrin.ini";
    WriteText(target, "[PelRin]\nPicCode=0010\n");
    std::filesystem::create_directories(ConfigFolder());
    std::filesystem::create_symlink("../dotfiles/pelrin.ini", SettingsFile());

    ASSERT_TRUE(Write(kPicCodeKey, "1000"));
    EXPECT_TRUE(std::filesystem::is_symlink(SettingsFile())) << "the link was replaced by a file";
    EXPECT_EQ(std::filesystem::read_symlink(SettingsFile()), "../dotfiles/pelrin.ini");
    EXPECT_EQ(ReadText(target), "[PelRin]\nPicCode=1000\n");
    EXPECT_EQ(Read(kPicCodeKey), "1000");
    EXPECT_EQ(Listing(target.parent_path()), std::set<std::string>{"pelrin.ini"});
}

TEST_F(SettingsDir, ADanglingLinkGetsItsTargetCreated)
{
    const std::filesystem::path target = Root() / "elsewhere.ini";
    std::filesystem::create_directories(ConfigFolder());
    std::filesystem::create_symlink(target, SettingsFile());
    ASSERT_TRUE(Write(kTypeCodeKey, "0110"));
    EXPECT_TRUE(std::filesystem::is_symlink(SettingsFile()));
    EXPECT_EQ(ReadText(target), "[PelRin]\nTypeCode=0110\n");
}

TEST_F(SettingsDir, ALinkLoopFailsAndStaysALoop)
{
    std::filesystem::create_directories(ConfigFolder());
    std::filesystem::create_symlink(kSettingsFileName, SettingsFile());
    EXPECT_FALSE(Write(kPicCodeKey, "0010"));
    EXPECT_EQ(std::filesystem::read_symlink(SettingsFile()), kSettingsFileName);
    EXPECT_EQ(Read(kPicCodeKey), "");
    EXPECT_EQ(Listing(ConfigFolder()), FileAndLock());
}

// Several programs write at once, each its own key many times and one shared key. Under the lock
// every read-modify-replace starts from the previous one's result, so each program reads back what
// it wrote last, and at the end every key holds its last value and the rest of the file is intact.
TEST_F(SettingsDir, ConcurrentWritersLoseNothing)
{
    const std::string head = "; shared file\n[Other]\nx=1\n\n[PelRin]\nPicCode=0010\n";
    const std::string tail = "\n[Tail]\ny=2\n";
    WriteText(SettingsFile(), head + tail);

    constexpr int kWriters = 4;
    constexpr int kRounds = 100;
    std::vector<pid_t> children;
    for (int w = 0; w < kWriters; ++w) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            int failures = 0;
            const std::string key = "Key" + std::to_string(w);
            for (int round = 0; round < kRounds; ++round) {
                const std::string value = std::to_string(w) + "-" + std::to_string(round);
                if (!WritePrivateProfileString(kSettingsSection, key, value, kSettingsFileName) ||
                    !WritePrivateProfileString(kSettingsSection, "Shared", value, kSettingsFileName))
                    ++failures;
                std::string readBack;
                GetPrivateProfileString(kSettingsSection, key, "", readBack, 64, kSettingsFileName);
                if (readBack != value)
                    ++failures;
            }
            ::_exit(failures > 0 ? 1 : 0);
        }
        children.push_back(pid);
    }
    for (const pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a writer lost a write";
    }

    const std::string text = ReadText(SettingsFile());
    ASSERT_TRUE(text.starts_with(head)) << text;
    ASSERT_TRUE(text.ends_with(tail)) << text;
    std::multiset<std::string> added;
    std::string middle = text.substr(head.size(), text.size() - head.size() - tail.size());
    for (std::size_t pos = 0; pos < middle.size();) {
        const std::size_t lf = middle.find('\n', pos);
        ASSERT_NE(lf, std::string::npos) << text;
        added.insert(middle.substr(pos, lf - pos));
        pos = lf + 1;
    }
    const std::string last = std::to_string(kRounds - 1);
    std::multiset<std::string> expected;
    for (int w = 0; w < kWriters; ++w)
        expected.insert("Key" + std::to_string(w) + "=" + std::to_string(w) + "-" + last);
    const std::string shared = FindProfileValue(text, kSettingsSection, "Shared").value_or("");
    expected.insert("Shared=" + shared);
    EXPECT_EQ(added, expected) << text;
    EXPECT_TRUE(shared.ends_with("-" + last)) << "Shared holds a value that a later write replaced";
    EXPECT_EQ(Listing(ConfigFolder()), FileAndLock());
}

} // namespace
} // namespace pelrin
