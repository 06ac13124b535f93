#pragma once

// The renaming rule for one file: what its new name is, or why it keeps its name. It strips the
// leading number (with the separators option, a disc and track number, a vinyl side or a track
// number after the artist or the folder's shared text too) and the spaces around the rest; with
// the option that keeps numbers of titles and artists it asks the song's tags, or without tags
// the folder's names, whether the number is a track number at all.
//
// The rule knows nothing of walks, threads, renames or lines: a walker hands it a file and the
// witness of the file's folder, and carries out what it decides. Each walker has a rule of its
// own, as the rule keeps its working storage from file to file.

#include "engine/rule/ruleoptions.h"
#include "engine/rule/titles.h"

#include <string>
#include <string_view>

namespace pelrin {

class FolderWitness;

// What the rule decided for one file.
struct NameDecision {
    enum class Kind {
        kKeep,     // its name does not begin with a number
        kKeptBy,   // a tag or its folder keeps its number: why, and the tag (empty for the folder)
        kRename,   // its new name without the extension is NameRule::NewStem()
    };
    Kind kind = Kind::kKeep;
    std::string_view why;
    std::string_view tag;
};

class NameRule {
public:
    NameRule(const RuleOptions& options, TitleSource* titles) : m_options(options), m_titles(titles) {}

    // Whether the rule reads each folder's names before its renames (either option on).
    bool ReadsFolders() const { return m_options.separators || m_options.keepTitleNumbers; }

    // Decides about the file name (ext its extension, with the dot) in the folder open as dirfd;
    // folder is what the folder's names say, null when they were not read. The decision's texts
    // stay valid until the next call.
    NameDecision Decide(int dirfd, const char* name, std::string_view ext,
                        const FolderWitness* folder);
    const std::string& NewStem() const { return m_stem; }

    // For a new name that begins with '-', given to oldName: the name the rule with separators
    // would give it instead; empty when that one too would begin with '-' or '.', would be empty,
    // or would cut an artist's number.
    static std::string NameWithSeparators(std::string_view oldName);

private:
    bool HaveTags();
    bool SetNewStem(std::string_view stem);
    bool CutBeforeTitle(std::string_view nameOnly);
    bool CutAfterArtist(std::string_view nameOnly);
    NameDecision ByTags(std::string_view nameOnly);
    NameDecision ByFolder(std::string_view nameOnly);

    const RuleOptions m_options;
    TitleSource* const m_titles;

    // The file being decided on.
    int m_dirfd = -1;
    const char* m_name = nullptr;
    const FolderWitness* m_folder = nullptr;

    // Working storage, kept across files so that its capacity is reused.
    std::string m_stem;
    SongTags m_tags;
    enum class TagsRead { kNotYet, kNone, kRead };
    TagsRead m_tagsRead = TagsRead::kNotYet;
};

} // namespace pelrin
