// The renaming rule for one file and its extension filter.

#include "engine/job/renamer.h"

#include "engine/rule/filename.h"
#include "engine/results/resultsoutput.h"
#include "engine/rule/titles.h"
#include "util/asciicase.h"
#include "util/pathutil.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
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


// Whether the number that begins nameOnly may be an artist's rather than a track's: three digits
// or more ("311 - Amber"), or another number set off by separators after it ("311 - Transistor -
// 07 What Was I Thinking"): the separators would cut it.
bool MayBeArtistNumber(std::string_view nameOnly)
{
    std::size_t digits = 0;
    while (digits < nameOnly.size() && IsDigit(nameOnly[digits]))
        ++digits;
    if (digits >= 3)
        return true;
    for (std::size_t at = digits; at < nameOnly.size(); ++at) {
        if (nameOnly[at] != '-' && nameOnly[at] != '_')
            continue;
        std::size_t next = at + 1;
        while (next < nameOnly.size() && nameOnly[next] == ' ')
            ++next;
        if (NumberAndSeparatorLength(nameOnly.substr(next)) != 0 && at > digits + 1)
            return true;
    }
    return false;
}

} // namespace

bool Renamer::CheckMatch(std::string_view found) const
{
    const auto& typecode = m_state.typecode;
    if (typecode[0])
        return true;
    const std::string_view ext = ExtensionOf(found);
    if ((typecode[1] && EqualsAsciiNoCase(ext, ".mp3")) || (typecode[2] && EqualsAsciiNoCase(ext, ".m4a")) ||
        (typecode[3] && EqualsAsciiNoCase(ext, ".m4p")))
        return true;
    const int other = m_state.rule.otherMusic.any() ? OtherMusicIndex(ext) : -1;
    return other >= 0 && m_state.rule.otherMusic.test(static_cast<std::size_t>(other));
}

// A music file of a type the job does not rename: counted by its type, so that a job that found
// none of its own types can say which ones it passed over.
void Renamer::NoteOtherType(std::string_view name)
{
    const std::string_view type = MusicTypeOf(ExtensionOf(name));
    if (type.empty())
        return;
    for (auto& [known, count] : m_otherTypes) {
        if (known == type) {
            ++count;
            return;
        }
    }
    m_otherTypes.emplace_back(std::string(type), 1);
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
    if (!CheckMatch(name)) {
        NoteOtherType(name);
        return true;
    }
    if (m_passOver.known && inode == m_passOver.inode && m_device == m_passOver.device)
        return true;
    // With a rule option on, a name that was not in the folder when its names were read is one
    // this job gave (the listing meets a renamed file again): it was examined already, and its
    // number now is the title's or the artist's.
    if (GivenByThisJob(name))
        return true;
    BeginFile(name);
    if (!DecideNewName(dirfd, entryName))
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

// The line and the listener's row of a file kept because of a tag: "'P' was kept: its title is
// 'T'", or because of its folder (no tag): "'P' was kept: no other file in its folder is numbered".
void Renamer::WriteKeptByTag(std::string_view name, std::string_view why, std::string_view tag)
{
    ++m_kept;
    JobState& st = m_state;
    if (st.fo)
        st.fo->AddLine(LineKind::kKeptByTag, st.globdir, tag, why);
    if (m_listener) {
        m_reason.assign(why);
        if (!tag.empty())
            m_reason.append(" '").append(tag).append("'");
        m_listener->Examined(m_dirPath, name, name, Outcome::kKept, m_reason);
    }
}

// A folder worker's music of other types and names that begin with '-', added to the job's.
void Renamer::AddNotes(const Renamer& worker)
{
    for (const auto& [type, count] : worker.m_otherTypes) {
        const auto known = std::find_if(m_otherTypes.begin(), m_otherTypes.end(),
                                        [&type](const auto& entry) { return entry.first == type; });
        if (known == m_otherTypes.end())
            m_otherTypes.emplace_back(type, count);
        else
            known->second += count;
    }
    if (worker.m_dashNames > 0 && m_dashNames == 0) {
        m_firstDashName = worker.m_firstDashName;
        m_firstDashWithSeparators = worker.m_firstDashWithSeparators;
    }
    m_dashNames += worker.m_dashNames;
}

// A new name that begins with '-': counted, and the first one kept with the name the rule with
// separators gives the same file, to show what --separators would do; none where the separators
// would cut an artist's number.
void Renamer::NoteDashName(std::string_view oldName, const std::string& newName)
{
    if (m_dashNames++ > 0)
        return;
    m_firstDashName = newName;
    const std::string_view ext = ExtensionOf(oldName);
    const std::string_view nameOnly = oldName.substr(0, oldName.size() - ext.size());
    if (MayBeArtistNumber(nameOnly))
        return;
    std::string withSeparators(nameOnly.substr(NumberPrefixLength(nameOnly, true)));
    StripL(withSeparators, ' ');
    StripR(withSeparators, ' ');
    if (withSeparators.empty() || withSeparators.front() == '-' || withSeparators.front() == '.')
        return;
    m_firstDashWithSeparators = withSeparators.append(ext);
}

// The line and the listener's row of a file whose name does not begin with a number.
void Renamer::WriteKept(std::string_view name)
{
    ++m_kept;
    JobState& st = m_state;
    if (st.fo)
        st.fo->AddLine(LineKind::kKept, st.globdir, st.globdir, {});
    if (m_listener)
        m_listener->Examined(m_dirPath, name, name, Outcome::kKept, {});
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
    // A stop while the question was open still lets its answer be carried out: it is the file in
    // hand. Only a failure ends the job here.
    if (!m_failure.empty())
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
        Fail(out->Error());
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
        Fail(m_recorder->Error());
        return false;
    }
    *error = m_target.Rename(dirfd, from, to.c_str());
    if (*error != 0) {
        if (m_recorder)
            m_recorder->Refused();
        return true;
    }
    if (m_recorder)
        m_recorder->Renamed();
    ++st.nrenamed;
    if (to.front() == '-')
        NoteDashName(from, to);
    if (m_listener)
        m_listener->Examined(m_dirPath, from, to, Outcome::kRenamed, {});
    if (out) {
        out->AddLine(LineKind::kRenamed, st.globdir, st.changedname, {});
        if (!out->Commit()) {
            Fail(out->Error());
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
            Fail(st.fo->Error());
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

} // namespace pelrin
