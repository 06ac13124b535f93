// The renaming rule for one file and its extension filter.

#include "engine/renamer.h"

#include "platform/os/dirlisting.h"
#include "platform/os/renamenoreplace.h"
#include "util/pathutil.h"

#include <cstdio>
#include <string_view>

namespace pelrin {

namespace {

// Only the ASCII digits count: a name that begins with any other character keeps its name.
bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The extension of a full path: the final component from its last '.' on.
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

// Why a new final component (name and extension) can't be used, or null when it can. A '/' would
// move the file to another directory and a NUL byte would cut the name short, so a name that the
// user typed with either is refused rather than followed.
const char* RefusedName(const std::string& name, const std::string& ext)
{
    if (name.find('/') != std::string::npos)
        return "a name may not contain '/'";
    if (name.find('\0') != std::string::npos)
        return "a name may not contain a NUL character";
    if (name.empty() && ext.empty())
        return "the new name is empty";
    return nullptr;
}

void WriteLine(std::FILE* fo, const char* format, const std::string& a, const std::string& b)
{
    if (fo)
        std::fprintf(fo, format, a.c_str(), b.c_str());
}

// A rename that did not happen is not counted, but the user sees why.
void WriteNotRenamed(std::FILE* fo, const std::string& from, const std::string& to,
                     const char* reason)
{
    if (fo)
        std::fprintf(fo, "'%s' was not renamed to '%s': %s\n", from.c_str(), to.c_str(), reason);
}

} // namespace

Renamer::Renamer(JobState& state, ConflictQuestion& question)
    : Renamer(state, question, SystemDirectories())
{
}

Renamer::Renamer(JobState& state, ConflictQuestion& question, DirectorySource& directories)
    : m_state(state), m_question(question), m_directories(directories)
{
}

bool Renamer::CheckMatch(const std::string& found) const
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

    // The rule works on its own copy of the path, so that dir may be any job-state field.
    JobState& st = m_state;
    m_fline = dir;
    st.globdir = dir;
    SplitPath(m_fline, &m_drv, &m_dirc, &m_nme, &m_ext);
    SplitPath(m_fline, &st.gdrv, &st.gdirc, nullptr, &st.gext);
    ++st.nexamined;

    if (m_nme.empty() || !IsDigit(m_nme.front())) {
        WriteLine(st.fo, "'%s' is still '%s'\n", m_fline, m_fline);
        return true;
    }

    std::size_t digits = 0;
    while (digits < m_nme.size() && IsDigit(m_nme[digits]))
        ++digits;
    m_nme.erase(0, digits);
    StripL(m_nme, ' ');
    StripR(m_nme, ' ');

    st.ChangeName = true;
    MergePath(&st.changedname, m_drv, m_dirc, m_nme, m_ext);
    const bool noNameLeft = m_nme.empty();
    if (noNameLeft || FileExistsAt(st.changedname)) {
        st.errorkey = noNameLeft ? kNoNameLeft : kNameTaken;
        m_question.Ask(st);
        MergePath(&st.changedname, m_drv, m_dirc, st.newname, m_ext);
        if (st.ChangeName) {
            if (const char* refused = RefusedName(st.newname, m_ext)) {
                WriteNotRenamed(st.fo, m_fline, st.changedname, refused);
                return true;
            }
        }
    }

    if (st.ChangeName)
        RenameFile(m_fline);
    return true;
}

void Renamer::RenameFile(const std::string& from)
{
    JobState& st = m_state;
    if (!RenameNoReplace(from, st.changedname, &m_reason)) {
        WriteNotRenamed(st.fo, from, st.changedname, m_reason.c_str());
        return;
    }
    ++st.nrenamed;
    WriteLine(st.fo, "'%s' is now '%s'\n", from, st.changedname);
}

} // namespace pelrin
