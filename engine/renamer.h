#pragma once

// The renaming core: the extension filter, the renaming rule for one file and the walk over a
// directory tree. It works on a job state record and puts name conflicts to a ConflictQuestion;
// the main window hands its own CheckMatch, HaveFile and ScanDirectoryTree over to it.

#include "engine/jobstate.h"

#include <string>

namespace pelrin {

class DirectorySource;

class Renamer {
public:
    Renamer(JobState& state, ConflictQuestion& question);
    // The same, listing directories through directories instead of the system (for tests).
    Renamer(JobState& state, ConflictQuestion& question, DirectorySource& directories);

    // True when found (a full path) is of a type selected in typecode.
    bool CheckMatch(const std::string& found) const;

    // Applies the renaming rule to the file at dir (a full path): counts it, strips the leading
    // digits and the spaces around the rest, asks when no name is left or the new name is taken,
    // renames without ever replacing anything and writes the outcome to fo. Always returns true.
    // dir must not name a directory (the walk hands over files only).
    bool HaveFile(const std::string& dir);

    // Walks szPath and every directory below it, depth first, handing each file to HaveFile and
    // showing the counts after each. An empty szPath walks "/". Returns false only when the walk
    // was stopped (no memory for a level's list).
    bool ScanDirectoryTree(const std::string& szPath);

private:
    bool WalkLevel(const std::string& szPath, bool top);
    bool IsDirectoryEntry(const std::string& path, unsigned char type, bool* skip) const;
    void RenameFile(const std::string& from);
    void ShowCounts();

    JobState& m_state;
    ConflictQuestion& m_question;
    DirectorySource& m_directories;

    // Working storage of the rule and the walk, kept across files so that their capacity is reused.
    std::string m_fline;
    std::string m_drv;
    std::string m_dirc;
    std::string m_nme;
    std::string m_ext;
    std::string m_reason;
    std::string m_status1;
    std::string m_status2;
};

} // namespace pelrin
