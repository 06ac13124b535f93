// The renaming rule for one file and its extension filter.

#include "engine/renamer.h"

#include "engine/filename.h"
#include "engine/resultsoutput.h"
#include "engine/titles.h"
#include "platform/os/dirlisting.h"
#include "platform/os/handles.h"
#include "platform/os/renamenoreplace.h"
#include "util/pathutil.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace pelrin {

namespace {

// The extension of a full path or a name: the final component from its last '.' on.
std::string_view ExtensionOf(std::string_view path)
{
    const std::size_t slash = path.rfind('/');
    const std::size_t nameStart = slash == std::string_view::npos ? 0 : slash + 1;
    const std::size_t dot = path.rfind('.');
    if (dot == std::string_view::npos || dot < nameStart)
        return {};
    return path.substr(dot);
}

// Compares ext with a lower-case pattern, turning only A-Z to lower case.
bool ExtensionIs(std::string_view ext, std::string_view lower)
{
    if (ext.size() != lower.size())
        return false;
    for (std::size_t i = 0; i < ext.size(); ++i) {
        char c = ext[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != lower[i])
            return false;
    }
    return true;
}

class SystemTarget final : public RenameTarget {
public:
    int Rename(int dirfd, const char* from, const char* to) override
    {
        return RenameNoReplaceAt(dirfd, from, to);
    }

    NameHolder WhatHolds(int dirfd, const char* name) override
    {
        struct stat st;
        if (::fstatat(dirfd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            return NameHolder::kNothing;
        return S_ISDIR(st.st_mode) ? NameHolder::kDirectory : NameHolder::kOther;
    }
};

} // namespace

FileIdentity IdentityOf(int fd)
{
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0)
        return {};
    return {st.st_dev, st.st_ino, true};
}

RenameTarget& SystemRenames()
{
    static SystemTarget target;
    return target;
}

Renamer::Renamer(JobState& state, ConflictQuestion& question, RenamerHooks hooks)
    : m_state(state),
      m_question(question),
      m_directories(hooks.directories ? *hooks.directories : SystemDirectories()),
      m_target(hooks.target ? *hooks.target : SystemRenames()),
      m_recorder(hooks.recorder),
      m_listener(hooks.listener),
      m_passOver(hooks.passOver),
      m_titles(hooks.titles),
      m_stop(hooks.stop)
{
}

bool Renamer::CheckMatch(std::string_view found) const
{
    const auto& typecode = m_state.typecode;
    if (typecode[0])
        return true;
    const std::string_view ext = ExtensionOf(found);
    return (typecode[1] && ExtensionIs(ext, ".mp3")) || (typecode[2] && ExtensionIs(ext, ".m4a")) ||
           (typecode[3] && ExtensionIs(ext, ".m4p"));
}

bool Renamer::HaveFile(const std::string& dir)
{
    if (!CheckMatch(dir))
        return true;
    std::string drv, dirc, nme, ext;
    SplitPath(dir, &drv, &dirc, &nme, &ext);
    m_dirPath = dirc.size() > 1 ? dirc.substr(0, dirc.size() - 1) : dirc;
    const std::string name = nme + ext;
    if (m_dirPath.empty())
        m_dirPath = ".";
    FdHandle fd(::open(m_dirPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd) {
        WriteNotSearched(std::strerror(errno));
        return true;
    }
    // No listing here: the journal takes the file's identity from fstatat when it records it.
    m_listingIdentity = false;
    m_fileSeen = true;
    m_target.EnterDirectory(fd.get());
    const bool done = HaveFileAt(fd.get(), name.c_str(), 0);
    m_target.LeaveDirectory();
    if (m_state.fo && !m_state.fo->Flush() && !Stopped())
        Stop(m_state.fo->Error());
    return done && !Stopped();
}

// The full path of a file of the directory being listed is m_dirPath, '/' and its name.
void Renamer::FileDirPath(std::string* out) const
{
    out->assign(m_dirPath);
    if (out->empty() || out->back() != '/')
        out->push_back('/');
}

bool Renamer::HaveFileAt(int dirfd, const char* entryName, ino_t inode)
{
    const std::string_view name(entryName);
    if (!CheckMatch(name))
        return true;
    if (m_passOver.known && inode == m_passOver.inode && m_device == m_passOver.device)
        return true;
    BeginFile(name);
    if (!ApplyRule(name)) {
        WriteKept(name);
        return true;
    }
    if (KeepsTitleNumber(dirfd, entryName))
        return true;
    // Nothing left of the name: the user decides before anything is tried.
    int errorkey = kNoNameLeft;
    if (!m_nme.empty()) {
        m_newFinal.assign(m_nme).append(m_ext);
        if (m_newFinal.front() == '.') {
            WriteHidden(name, m_newFinal);
            return true;
        }
        const Attempt attempt = RenameOrFindHolder(dirfd, entryName, inode);
        if (attempt != Attempt::kAsk)
            return attempt == Attempt::kDone;
        errorkey = kNameTaken;
    }
    return AskAndRename(dirfd, entryName, inode, errorkey);
}

// Fills the job state's record of the file in question and counts it as examined.
void Renamer::BeginFile(std::string_view name)
{
    JobState& st = m_state;
    FileDirPath(&st.gdirc);
    st.globdir.assign(st.gdirc).append(name);
    st.gdrv.clear();
    st.gext = ExtensionOf(name);
    ++st.nexamined;
}

// The rule: a name that begins with a digit loses its number (NumberPrefixLength) and the spaces
// around the rest (left in m_nme, with the extension in m_ext and the new path in changedname).
// Returns false when the name does not begin with a digit and keeps its name.
bool Renamer::ApplyRule(std::string_view name)
{
    JobState& st = m_state;
    const std::string_view nameOnly = name.substr(0, name.size() - st.gext.size());
    const std::size_t number = NumberPrefixLength(nameOnly, st.rule.separators);
    if (number == 0)
        return false;
    m_nme.assign(nameOnly.substr(number));
    StripL(m_nme, ' ');
    StripR(m_nme, ' ');
    m_ext = st.gext;
    st.ChangeName = true;
    st.changedname.assign(st.gdirc).append(m_nme).append(m_ext);
    return true;
}

namespace {

bool SameLetter(char a, char b)
{
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return lower(a) == lower(b);
}

// Whether text begins with prefix, ASCII letters in either case.
bool BeginsWith(std::string_view text, std::string_view prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (!SameLetter(text[i], prefix[i]))
            return false;
    }
    return true;
}

} // namespace

// With keepTitleNumbers: a file whose title tag begins with the number that the rule would remove
// ("99 Luftballons", "1979") keeps its name, unless the new name itself begins with the title
// ("10 10 Years.mp3" with the title "10 Years"). Only a file whose name would change gets here, so
// only such files are opened. Returns true when the file keeps its name (its line is written).
bool Renamer::KeepsTitleNumber(int dirfd, const char* entryName)
{
    if (!m_state.rule.keepTitleNumbers || !m_titles || !m_titles->ReadTitle(dirfd, entryName, &m_title))
        return false;
    const std::string_view name(entryName);
    std::size_t digits = 0;
    while (digits < name.size() && IsDigit(name[digits]))
        ++digits;
    std::string_view title(m_title);
    const std::size_t start = title.find_first_not_of(" \t");
    if (start == std::string_view::npos)
        return false;
    title = title.substr(start, title.find_last_not_of(" \t") - start + 1);
    // The whole number: the title "100 Years" does not begin with the number of "1 100 Years.mp3".
    const bool sameNumber = title.substr(0, digits) == name.substr(0, digits) &&
                            (title.size() == digits || !IsDigit(title[digits]));
    if (!sameNumber || BeginsWith(m_nme, title))
        return false;
    m_reason.assign("the title tag is '").append(title).append("'");
    WriteKept(name, m_reason);
    return true;
}

// The line and the listener's row of a file that keeps its name; reason says why when its name
// begins with a digit.
void Renamer::WriteKept(std::string_view name, std::string_view reason)
{
    JobState& st = m_state;
    if (st.fo)
        st.fo->AddLine(LineKind::kKept, st.globdir, st.globdir, reason);
    if (m_listener)
        m_listener->Examined(m_dirPath, name, name, Outcome::kKept, reason);
}

// A new name that begins with '.' would hide the file from the file manager and from ls: the file
// keeps its name and counts as not renamed.
void Renamer::WriteHidden(std::string_view name, std::string_view newName)
{
    ++m_notRenamed;
    if (m_listener)
        m_listener->Examined(m_dirPath, name, newName, Outcome::kNotRenamed,
                             "the new name would hide the file");
    JobState& st = m_state;
    if (!st.fo)
        return;
    m_lineName.assign(st.gdirc).append(newName.substr(0, newName.find('\0')));
    st.fo->AddLine(LineKind::kHidden, st.globdir, m_lineName, "the new name would hide the file");
}

// Renames the file to m_newFinal. The rename is tried first; when it is refused because the name
// is held, only a file (or anything but a directory) that holds it is asked about, and a name that
// came free in the meantime is tried once more. Any other refusal is written as such.
Renamer::Attempt Renamer::RenameOrFindHolder(int dirfd, const char* entryName, ino_t inode)
{
    int error = 0;
    if (!TryRename(dirfd, entryName, m_newFinal, inode, &error))
        return Attempt::kStop;
    if (error == 0)
        return Attempt::kDone;
    NameHolder holder = NameHolder::kNothing;
    if (error == EEXIST) {
        holder = m_target.WhatHolds(dirfd, m_newFinal.c_str());
        if (holder == NameHolder::kNothing) {
            if (!TryRename(dirfd, entryName, m_newFinal, inode, &error))
                return Attempt::kStop;
            if (error == 0)
                return Attempt::kDone;
            if (error == EEXIST)
                holder = m_target.WhatHolds(dirfd, m_newFinal.c_str());
        }
    }
    if (error != EEXIST || holder != NameHolder::kOther) {
        WriteNotRenamed(entryName, m_newFinal, std::strerror(error));
        return Attempt::kDone;
    }
    return Attempt::kAsk;
}

// Puts the question (errorkey) to the user and carries out the answer: a skip, or a rename to the
// name provided. Returns false when the job must stop.
bool Renamer::AskAndRename(int dirfd, const char* entryName, ino_t inode, int errorkey)
{
    if (m_listener) {
        const bool taken = errorkey == kNameTaken;
        m_listener->Examined(m_dirPath, entryName, taken ? std::string_view(m_newFinal) : std::string_view(),
                             taken ? Outcome::kAskedTaken : Outcome::kAskedNoName, {});
    }
    Ask(dirfd, errorkey);
    if (Stopped())
        return false;
    JobState& st = m_state;
    st.changedname.assign(st.gdirc).append(st.newname).append(m_ext);
    if (!st.ChangeName) {
        ++m_skipped;
        if (st.fo) {
            const bool taken = errorkey == kNameTaken;
            m_lineName.assign(taken ? st.gdirc : std::string()).append(taken ? m_newFinal : "");
            st.fo->AddLine(LineKind::kSkipped, st.globdir, m_lineName,
                           taken ? "the new name is taken" : "nothing is left of the name");
        }
        return true;
    }
    return RenameToProvided(dirfd, entryName, inode);
}

// Renames the file to the name the user provided, or writes why that name can't be used.
bool Renamer::RenameToProvided(int dirfd, const char* entryName, ino_t inode)
{
    JobState& st = m_state;
    m_newFinal.assign(st.newname).append(m_ext);
    const NameRefusal refusal = CheckNewName(st.newname, m_ext);
    if (refusal == NameRefusal::kHidden) {
        WriteHidden(entryName, m_newFinal);
        return true;
    }
    if (refusal != NameRefusal::kNone) {
        WriteNotRenamed(entryName, m_newFinal, NameRefusalText(refusal));
        return true;
    }
    int error = 0;
    if (!TryRename(dirfd, entryName, m_newFinal, inode, &error))
        return false;
    if (error != 0)
        WriteNotRenamed(entryName, m_newFinal, std::strerror(error));
    return true;
}

// Renames the file in question (globdir) to `to` in dirfd. Returns false when the job must stop
// (its line or its journal record could not be stored: nothing was renamed). Otherwise *error is 0
// when the file was renamed, counted and logged, or the errno value of the refusal.
bool Renamer::TryRename(int dirfd, const char* from, const std::string& to, ino_t inode,
                        int* error)
{
    JobState& st = m_state;
    st.changedname.assign(st.gdirc).append(to);
    ResultsOutput* out = st.fo;
    // Room for this rename's line, so that a rename never lacks its line.
    if (out && !out->Reserve(st.globdir.size() + st.changedname.size() + 16)) {
        Stop(out->Error());
        return false;
    }
    // The journal gets the file's own identity (lstat's), which some listings do not give.
    dev_t device = m_device;
    if (m_recorder && !m_listingIdentity) {
        struct stat file;
        if (::fstatat(dirfd, from, &file, AT_SYMLINK_NOFOLLOW) != 0) {
            *error = errno;
            return true;
        }
        device = file.st_dev;
        inode = file.st_ino;
    }
    if (m_recorder && !m_recorder->Record(st.globdir, st.changedname, device, inode)) {
        Stop(m_recorder->Error());
        return false;
    }
    *error = m_target.Rename(dirfd, from, to.c_str());
    if (*error != 0) {
        if (m_recorder)
            m_recorder->Refused();
        return true;
    }
    ++st.nrenamed;
    if (m_listener)
        m_listener->Examined(m_dirPath, from, to, Outcome::kRenamed, {});
    if (out) {
        out->AddLine(LineKind::kRenamed, st.globdir, st.changedname, {});
        if (!out->Commit()) {
            Stop(out->Error());
            return false;
        }
    }
    return true;
}

void Renamer::Ask(int dirfd, int errorkey)
{
    JobState& st = m_state;
    ++m_questions;
    // Everything done so far is on screen and on disk before a person is asked: a user who logs
    // out instead of answering loses nothing.
    if (m_question.WaitsForUser()) {
        ShowCounts(true);
        if (st.fo && !st.fo->Flush()) {
            Stop(st.fo->Error());
            st.ChangeName = false;
            return;
        }
    }
    st.errorkey = errorkey;
    st.gdirfd = dirfd;
    m_question.Ask(st);
    st.gdirfd = -1;
}

void Renamer::WriteNotRenamed(std::string_view name, std::string_view newName,
                              std::string_view reason)
{
    ++m_notRenamed;
    if (m_listener)
        m_listener->Examined(m_dirPath, name, newName, Outcome::kNotRenamed, reason);
    JobState& st = m_state;
    if (!st.fo)
        return;
    // A typed name with a NUL byte is shown up to that byte: the line stays text.
    m_lineName.assign(st.gdirc).append(newName.substr(0, newName.find('\0')));
    st.fo->AddLine(LineKind::kNotRenamed, st.globdir, m_lineName, reason);
}

void Renamer::WriteNotSearched(std::string_view reason)
{
    ++m_notSearched;
    if (m_listener)
        m_listener->NotSearched(m_dirPath, reason);
    if (!m_state.fo)
        return;
    m_state.fo->AddLine(LineKind::kNotSearched, m_dirPath, {}, reason);
}

void Renamer::Stop(const std::string& reason)
{
    if (m_stopReason.empty())
        m_stopReason = reason.empty() ? std::string("unknown error") : reason;
}

} // namespace pelrin
