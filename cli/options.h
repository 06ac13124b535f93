#pragma once

// The command line of pelrin-cli: what to do and how, read from argv.

#include "engine/rule/musictypes.h"
#include "settings/rulecode.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace pelrin::cli {

enum class Mode { kJob, kUndo, kJobs, kHelp, kVersion };

struct Options {
    Mode mode = Mode::kJob;
    std::string dir;              // the job's top directory as given, or the journal for --undo
    std::string types;            // --types as given; empty: the saved selection
    std::string results;          // --results FILE; empty: standard output only
    bool dryRun = false;
    bool skip = false;
    bool quiet = false;
    bool null = false;            // --null: NUL-separated records instead of lines
    bool yes = false;             // --yes: undo without asking
    bool changed = false;         // --changed: files changed after the job are taken back too
    bool sameDrive = false;       // --same-drive: a drive nothing tells from another is the job's
    // --separators / --no-separators and --keep-title-numbers / --no-keep-title-numbers; unset:
    // what RuleCode in the settings file says.
    std::optional<bool> separators;
    std::optional<bool> keepTitleNumbers;
    // --playlists / --no-playlists; unset: what RuleCode says (on unless turned off).
    std::optional<bool> playlists;
    // --playlists-in DIR, each as given: playlist folders outside the job's tree.
    std::vector<std::string> playlistFolders;
};

// Reads argv into *options. False with *error (a one-line message) on bad usage.
bool ParseOptions(int argc, char** argv, Options* options, std::string* error);

// The file types of a job: typecode ([0] all files, [1] mp3, [2] m4a, [3] m4p) and the other music
// types.
struct TypeChoice {
    std::array<bool, 4> typecode{};
    OtherMusicTypes others;
};

// The file types of a --types list: "all", or music types (mp3, m4a, m4p and kOtherMusicTypes) and
// "music" (all of them) separated by commas, in any letter case. False with *error when the list
// names anything else.
bool ParseTypes(const std::string& list, TypeChoice* types, std::string* error);

// The types that the directory dialog would tick from the saved TypeCode; mp3 when nothing is saved
// or nothing is ticked. Reads the settings file and never writes it.
std::array<bool, 4> SavedTypes();

// The rule's options of a job: RuleCode from the settings file, overridden by the options given.
// Reads the settings file and never writes it.
RuleFlags RuleFlagsFor(const Options& options);

// The usage text of --help.
const char* UsageText();

} // namespace pelrin::cli
