#include "engine/job/filerenamer.h"

#include "engine/journal/renamerecorder.h"
#include "engine/results/resultsoutput.h"
#include "engine/rule/filename.h"
#include "engine/rule/folderwitness.h"
#include "engine/rule/musictypes.h"
#include "engine/walk/facecalls.h"
#include "engine/walk/walkprogress.h"
#include "platform/os/handles.h"
#include "util/pathutil.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace pelrin {

void RenameTally::Add(const RenameTally& other)
{
    notRenamed += other.notRenamed;
    notSearched += other.notSearched;
    questions += other.questions;
    skipped += other.skipped;
    kept += other.kept;
    for (const auto& [type, count] : other.otherTypes) {
        const auto known = std::find_if(otherTypes.begin(), otherTypes.end(),
                                        [&type](const auto& entry) { return entry.first == type; });
        if (known == otherTypes.end())
            otherTypes.emplace_back(type, count);
        else
            known->second += count;
    }
    if (other.dashNames > 0 && dashNames == 0) {
        firstDashName = other.firstDashName;
        firstDashWithSeparators = other.firstDashWithSeparators;
    }
    dashNames += other.dashNames;
    fileSeen = fileSeen || other.fileSeen;
    if (failure.empty())
        failure = other.failure;
}

FileRenamer::FileRenamer(JobState& state, const WalkerParts& parts)
    : m_state(state), m_parts(parts), m_rule(parts.rule, parts.titles)
{
}

FileRenamer::~FileRenamer() = default;

// The folder's names are read once, before its renames, when the rule asks for them; the witness
// stays until the folder is left.
void FileRenamer::EnterFolder(const FolderPlace& place)
{
    std::unique_ptr<FolderWitness> witness;
    if (m_rule.ReadsFolders()) {
        witness = std::make_unique<FolderWitness>();
        const auto isMusic = [this](std::string_view name) {
            return m_parts.types.Matches(name) || !MusicTypeOf(ExtensionOf(name)).empty();
        };
        if (!witness->Read(place.fd, isMusic, m_parts.rule.separators))
            witness.reset();
    }
    m_witnesses.push_back(std::move(witness));
    m_parts.target.EnterDirectory(place.fd, place.device);
    ShowCounts(false);
}

void FileRenamer::LeaveFolder()
{
    NoteExamined(true);
    m_parts.target.LeaveDirectory();
    if (!m_witnesses.empty())
        m_witnesses.pop_back();
}

void FileRenamer::BeforeEntry()
{
    if (m_parts.listener)
        m_parts.listener->Heartbeat();
}

bool FileRenamer::PassedOver(const FolderPlace& place, ino_t inode) const
{
    const FileIdentity& passOver = m_parts.passOver;
    return passOver.known && inode == passOver.inode && place.device == passOver.device;
}

bool FileRenamer::Selects(const FolderPlace& place, const ListedEntry& entry) const
{
    return !PassedOver(place, entry.ino) && m_parts.types.Matches(entry.name);
}

// With a rule option on, a name that was not in the folder when its names were read is one this
// job gave (the listing meets a renamed file again): it was examined already, and its number now
// is the title's or the artist's.
bool FileRenamer::GivenByThisJob(std::string_view name) const
{
    const FolderWitness* folder = m_witnesses.empty() ? nullptr : m_witnesses.back().get();
    return folder && !folder->Had(name);
}

bool FileRenamer::VisitFile(const FolderPlace& place, const char* entryName, ino_t inode)
{
    m_tally.fileSeen = true;
    m_place = &place;
    const std::string_view name(entryName);
    if (!m_parts.types.Matches(name)) {
        NoteOtherType(name);
        return true;
    }
    if (PassedOver(place, inode) || GivenByThisJob(name))
        return true;
    BeginFile(name);
    const bool walked = !Decide(place.fd, entryName) || GiveNewName(place.fd, entryName, inode);
    if (walked)
        ShowCounts(false);
    NoteExamined(false);
    return walked;
}

// Gives the file the rule's new name, or asks the user for one when nothing is left of its name or
// the new name is taken by a file. False when the job must stop.
bool FileRenamer::GiveNewName(int dirfd, const char* entryName, ino_t inode)
{
    // Nothing left of the name: the user decides before anything is tried.
    if (m_nme.empty())
        return AskAndRename(dirfd, entryName, inode, kNoNameLeft);
    m_newFinal.assign(m_nme).append(m_ext);
    if (m_newFinal.front() == '.') {
        WriteHidden(entryName, m_newFinal);
        return true;
    }
    const Attempt attempt = RenameOrFindHolder(dirfd, entryName, inode);
    if (attempt != Attempt::kAsk)
        return attempt == Attempt::kDone;
    return AskAndRename(dirfd, entryName, inode, kNameTaken);
}

// Fills the job state's record of the file in question and counts it as examined.
void FileRenamer::BeginFile(std::string_view name)
{
    JobState& st = m_state;
    st.gdirc.assign(m_place->path);
    if (st.gdirc.empty() || st.gdirc.back() != '/')
        st.gdirc.push_back('/');
    st.globdir.assign(st.gdirc).append(name);
    st.gdrv.clear();
    st.gext = ExtensionOf(name);
    ++st.nexamined;
}

// Asks the rule. True when the file is to get a new name (m_nme, with the extension in m_ext and
// the new path in changedname); false when it keeps its name, its line written.
bool FileRenamer::Decide(int dirfd, const char* entryName)
{
    JobState& st = m_state;
    m_ext = st.gext;
    const NameDecision decision = m_rule.Decide(dirfd, entryName, m_ext,
                                                m_witnesses.empty() ? nullptr
                                                                    : m_witnesses.back().get());
    switch (decision.kind) {
    case NameDecision::Kind::kKeep:
        WriteKept(entryName);
        return false;
    case NameDecision::Kind::kKeptBy:
        WriteKeptBy(entryName, decision.why, decision.tag);
        return false;
    case NameDecision::Kind::kRename:
        break;
    }
    m_nme = m_rule.NewStem();
    st.ChangeName = true;
    st.changedname.assign(st.gdirc).append(m_nme).append(m_ext);
    return true;
}

// The file at path, handed over by name: its folder is opened and entered for it alone.
bool FileRenamer::HaveFile(const std::string& path)
{
    std::string drv, dirc, nme, ext;
    SplitPath(path, &drv, &dirc, &nme, &ext);
    FolderPlace place;
    place.path = dirc.size() > 1 ? dirc.substr(0, dirc.size() - 1) : dirc;
    if (place.path.empty())
        place.path = ".";
    const std::string name = nme + ext;
    FdHandle fd(::open(place.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd) {
        NotSearched(place.path, std::strerror(errno));
        return true;
    }
    place.fd = fd.get();
    // No listing here: the journal takes the file's identity from fstatat when it records it.
    place.listingIdentity = false;
    struct stat st {};
    place.device = ::fstat(fd.get(), &st) == 0 ? st.st_dev : 0;
    m_tally.fileSeen = true;
    EnterFolder(place);
    const bool done = VisitFile(place, name.c_str(), 0);
    LeaveFolder();
    m_place = nullptr;
    return done;
}

void FileRenamer::ShowCounts(bool force)
{
    // A folder worker's counts are shown by the job's own thread.
    if (m_published) {
        m_published->examined.store(m_state.nexamined, std::memory_order_relaxed);
        m_published->renamed.store(m_state.nrenamed, std::memory_order_relaxed);
        return;
    }
    // A tree without files leaves the status lines as they were.
    if (m_tally.fileSeen)
        m_counts.Show(force);
}

void FileRenamer::CountProgressIn(WalkProgress* progress)
{
    m_progress = progress;
    m_examinedNoted = m_state.nexamined;
}

void FileRenamer::NoteExamined(bool force)
{
    if (!m_progress)
        return;
    const int added = m_state.nexamined - m_examinedNoted;
    if (added <= 0 || (!force && added < WalkProgress::kExaminedBatch))
        return;
    m_progress->filesExamined.fetch_add(added, std::memory_order_relaxed);
    m_examinedNoted = m_state.nexamined;
}

// The job can't go on (its results or its journal can't be written): every worker stops before
// its next file. The first failure's text is kept for the end of the job.
void FileRenamer::Fail(const std::string& reason)
{
    if (m_tally.failure.empty())
        m_tally.failure = reason.empty() ? std::string("unknown error") : reason;
    m_parts.stop.Request(StopCause::kFailure);
}

// A music file of a type the job does not rename: counted by its type, so that a job that found
// none of its own types can say which ones it passed over.
void FileRenamer::NoteOtherType(std::string_view name)
{
    const std::string_view type = MusicTypeOf(ExtensionOf(name));
    if (type.empty())
        return;
    for (auto& [known, count] : m_tally.otherTypes) {
        if (known == type) {
            ++count;
            return;
        }
    }
    m_tally.otherTypes.emplace_back(std::string(type), 1);
}

// A new name that begins with '-': counted, and the first one kept with the name the rule with
// separators gives the same file, to show what --separators would do.
void FileRenamer::NoteDashName(std::string_view oldName, const std::string& newName)
{
    if (m_tally.dashNames++ > 0)
        return;
    m_tally.firstDashName = newName;
    m_tally.firstDashWithSeparators = NameRule::NameWithSeparators(oldName);
}

// The line and the listener's row of a file kept because of a tag: "'P' was kept: its title is
// 'T'", or because of its folder (no tag): "'P' was kept: no other file in its folder is numbered".
void FileRenamer::WriteKeptBy(std::string_view name, std::string_view why, std::string_view tag)
{
    ++m_tally.kept;
    JobState& st = m_state;
    if (st.fo)
        st.fo->AddLine(LineKind::kKeptByTag, st.globdir, tag, why);
    if (m_parts.listener) {
        m_reason.assign(why);
        if (!tag.empty())
            m_reason.append(" '").append(tag).append("'");
        m_parts.listener->Examined(m_place->path, name, name, Outcome::kKept, m_reason);
    }
}

// The line and the listener's row of a file whose name does not begin with a number.
void FileRenamer::WriteKept(std::string_view name)
{
    ++m_tally.kept;
    JobState& st = m_state;
    if (st.fo)
        st.fo->AddLine(LineKind::kKept, st.globdir, st.globdir, {});
    if (m_parts.listener)
        m_parts.listener->Examined(m_place->path, name, name, Outcome::kKept, {});
}

// A new name that begins with '.' would hide the file from the file manager and from ls: the file
// keeps its name and counts as not renamed.
void FileRenamer::WriteHidden(std::string_view name, std::string_view newName)
{
    ++m_tally.notRenamed;
    if (m_parts.listener)
        m_parts.listener->Examined(m_place->path, name, newName, Outcome::kNotRenamed,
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
FileRenamer::Attempt FileRenamer::RenameOrFindHolder(int dirfd, const char* entryName, ino_t inode)
{
    int error = 0;
    if (!TryRename(dirfd, entryName, m_newFinal, inode, &error))
        return Attempt::kStop;
    if (error == 0)
        return Attempt::kDone;
    NameHolder holder = NameHolder::kNothing;
    if (error == EEXIST) {
        holder = m_parts.target.WhatHolds(dirfd, m_newFinal.c_str());
        if (holder == NameHolder::kNothing) {
            if (!TryRename(dirfd, entryName, m_newFinal, inode, &error))
                return Attempt::kStop;
            if (error == 0)
                return Attempt::kDone;
            if (error == EEXIST)
                holder = m_parts.target.WhatHolds(dirfd, m_newFinal.c_str());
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
bool FileRenamer::AskAndRename(int dirfd, const char* entryName, ino_t inode, int errorkey)
{
    if (m_parts.listener) {
        const bool taken = errorkey == kNameTaken;
        m_parts.listener->Examined(m_place->path, entryName, taken ? std::string_view(m_newFinal) : std::string_view(),
                             taken ? Outcome::kAskedTaken : Outcome::kAskedNoName, {});
    }
    Ask(dirfd, errorkey);
    // A stop while the question was open still lets its answer be carried out: it is the file in
    // hand. Only a failure ends the job here.
    if (!m_tally.failure.empty())
        return false;
    JobState& st = m_state;
    st.changedname.assign(st.gdirc).append(st.newname).append(m_ext);
    if (!st.ChangeName) {
        ++m_tally.skipped;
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
bool FileRenamer::RenameToProvided(int dirfd, const char* entryName, ino_t inode)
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
bool FileRenamer::TryRename(int dirfd, const char* from, const std::string& to, ino_t inode,
                        int* error)
{
    JobState& st = m_state;
    st.changedname.assign(st.gdirc).append(to);
    ResultsOutput* out = st.fo;
    // Room for this rename's line, so that a rename never lacks its line.
    if (out && !out->Reserve(st.globdir.size() + st.changedname.size() + 16)) {
        Fail(out->Error());
        return false;
    }
    // The journal gets the file's own identity (lstat's), which some listings do not give.
    dev_t device = m_place->device;
    if (m_parts.recorder && !m_place->listingIdentity) {
        struct stat file;
        if (::fstatat(dirfd, from, &file, AT_SYMLINK_NOFOLLOW) != 0) {
            *error = errno;
            return true;
        }
        device = file.st_dev;
        inode = file.st_ino;
    }
    if (m_parts.recorder && !m_parts.recorder->Record(st.globdir, st.changedname, device, inode)) {
        Fail(m_parts.recorder->Error());
        return false;
    }
    *error = m_parts.target.Rename(dirfd, from, to.c_str());
    if (*error != 0) {
        if (m_parts.recorder)
            m_parts.recorder->Refused();
        return true;
    }
    if (m_parts.recorder)
        m_parts.recorder->Renamed();
    ++st.nrenamed;
    if (to.front() == '-')
        NoteDashName(from, to);
    if (m_parts.listener)
        m_parts.listener->Examined(m_place->path, from, to, Outcome::kRenamed, {});
    if (out) {
        out->AddLine(LineKind::kRenamed, st.globdir, st.changedname, {});
        if (!out->Commit()) {
            Fail(out->Error());
            return false;
        }
    }
    return true;
}

void FileRenamer::Ask(int dirfd, int errorkey)
{
    JobState& st = m_state;
    ++m_tally.questions;
    // Everything done so far is on screen and on disk before a person is asked: a user who logs
    // out instead of answering loses nothing.
    if (m_parts.question.WaitsForUser()) {
        ShowCounts(true);
        if (st.fo && !st.fo->Flush()) {
            Fail(st.fo->Error());
            st.ChangeName = false;
            return;
        }
    }
    st.errorkey = errorkey;
    st.gdirfd = dirfd;
    m_parts.question.Ask(st);
    st.gdirfd = -1;
}

void FileRenamer::WriteNotRenamed(std::string_view name, std::string_view newName,
                              std::string_view reason)
{
    ++m_tally.notRenamed;
    if (m_parts.listener)
        m_parts.listener->Examined(m_place->path, name, newName, Outcome::kNotRenamed, reason);
    JobState& st = m_state;
    if (!st.fo)
        return;
    // A typed name with a NUL byte is shown up to that byte: the line stays text.
    m_lineName.assign(st.gdirc).append(newName.substr(0, newName.find('\0')));
    st.fo->AddLine(LineKind::kNotRenamed, st.globdir, m_lineName, reason);
}

void FileRenamer::NotSearched(const std::string& path, std::string_view reason)
{
    ++m_tally.notSearched;
    if (m_parts.listener)
        m_parts.listener->NotSearched(path, reason);
    if (!m_state.fo)
        return;
    m_state.fo->AddLine(LineKind::kNotSearched, path, {}, reason);
}

} // namespace pelrin
