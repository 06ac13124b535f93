/*
 * Dry-run renaming without touching the disk. PlannedRenames keeps, for each walk level, the names
 * its planned renames freed and took, and checks those sets before the disk when asked what holds
 * a name. WouldAskQuestion skips every conflict and writes one line for it to the results.
 */
#include "engine/job/plan.h"

#include "engine/results/resultsoutput.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

namespace pelrin {

void PlannedRenames::EnterDirectory(int, dev_t)
{
    // A folder's plan lives only while the walk is inside it; LeaveDirectory drops it.
    m_folders.emplace_back();
}

void PlannedRenames::LeaveDirectory()
{
    if (!m_folders.empty())
        m_folders.pop_back();
}

PlannedRenames::Folder* PlannedRenames::Current()
{
    return m_folders.empty() ? &m_loose : &m_folders.back();
}

NameHolder PlannedRenames::WhatHolds(int dirfd, const char* name)
{
    const Folder* folder = Current();
    if (folder->taken.count(name))
        return NameHolder::kOther;   // only files are renamed
    if (folder->freed.count(name))
        return NameHolder::kNothing;
    struct stat st;
    // Any stat failure counts as a free name; links are not followed, so a link to a folder counts
    // as a file.
    if (::fstatat(dirfd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return NameHolder::kNothing;
    return S_ISDIR(st.st_mode) ? NameHolder::kDirectory : NameHolder::kOther;
}

int PlannedRenames::Rename(int dirfd, const char* from, const char* to)
{
    // Failure is an errno value, as a real no-replace rename would report it.
    if (WhatHolds(dirfd, to) != NameHolder::kNothing)
        return EEXIST;
    Folder* folder = Current();
    // A file renamed twice in one job (a recheck) gives its intermediate name back.
    if (folder->taken.erase(from) == 0)
        folder->freed.insert(from);
    folder->freed.erase(to);
    folder->taken.insert(to);
    return 0;
}

void WouldAskQuestion::Ask(JobState& state)
{
    state.ChangeName = false;
    // With no results output the conflict is still skipped, but no line is written.
    if (!state.fo)
        return;
    // The rule leaves the name it tried in changedname.
    const bool taken = state.errorkey == kNameTaken;
    state.fo->AddLine(LineKind::kWouldAsk, state.globdir,
                      taken ? std::string_view(state.changedname) : std::string_view(),
                      taken ? "the new name is taken" : "nothing is left of the name");
}

} // namespace pelrin
