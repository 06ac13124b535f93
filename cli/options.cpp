/*
 * Turns pelrin-cli's argv into an Options. ParseOptions runs getopt_long over the option table and
 * hands each result to ReadOption, which fills Options and a Seen record of what was asked. Only
 * after the loop are the options checked against each other and the operands taken for a job, an
 * undo or the job list. Every message is a one-line text built here, never getopt's own, and
 * parsing stops at the first error. ParseTypes checks a --types list, and SavedTypes and
 * RuleFlagsFor fill in from the settings file what the command line leaves out.
 */
#include "cli/options.h"

#include "engine/rule/musictypes.h"
#include "settings/optioncode.h"
#include "settings/profile.h"
#include "settings/rulecode.h"
#include "util/asciicase.h"

#include <getopt.h>

#include <string_view>

namespace pelrin::cli {

namespace {

// Values from 1000 up lie beyond every character getopt_long can return for a short option, so
// each long-only option gets a code of its own in the same switch as the letters.
enum LongOnly {
    kSkipOption = 1000,
    kUndoOption,
    kJobsOption,
    kChangedOption,
    kSameDriveOption,
    kSeparatorsOption,
    kNoSeparatorsOption,
    kKeepTitleNumbersOption,
    kNoKeepTitleNumbersOption,
    kPlaylistsOption,
    kNoPlaylistsOption,
    kPlaylistsInOption,
};

// The table ends with an all-null entry, where both getopt_long and UnknownOption's loop stop;
// each entry's last field is the value ReadOption switches on.
const option kLongOptions[] = {
    {"types", required_argument, nullptr, 't'},
    {"dry-run", no_argument, nullptr, 'n'},
    {"results", required_argument, nullptr, 'o'},
    {"quiet", no_argument, nullptr, 'q'},
    {"null", no_argument, nullptr, '0'},
    {"yes", no_argument, nullptr, 'y'},
    {"skip", no_argument, nullptr, kSkipOption},
    {"undo", optional_argument, nullptr, kUndoOption},
    {"jobs", no_argument, nullptr, kJobsOption},
    {"changed", no_argument, nullptr, kChangedOption},
    {"same-drive", no_argument, nullptr, kSameDriveOption},
    {"separators", no_argument, nullptr, kSeparatorsOption},
    {"no-separators", no_argument, nullptr, kNoSeparatorsOption},
    {"keep-title-numbers", no_argument, nullptr, kKeepTitleNumbersOption},
    {"no-keep-title-numbers", no_argument, nullptr, kNoKeepTitleNumbersOption},
    {"playlists", no_argument, nullptr, kPlaylistsOption},
    {"no-playlists", no_argument, nullptr, kNoPlaylistsOption},
    {"playlists-in", required_argument, nullptr, kPlaylistsInOption},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {nullptr, 0, nullptr, 0},
};

} // namespace

const char* UsageText()
{
    // The option list here is written out by hand, so a change to kLongOptions or to the type
    // words of ParseTypes needs a matching change in this text.
    return "usage: pelrin-cli [OPTIONS] DIR\n"
           "       pelrin-cli --undo[=JOURNAL] [-y] [--changed] [--same-drive] [-0] [-o FILE] [-q]\n"
           "       pelrin-cli --jobs\n"
           "Removes the leading track numbers from the names of music files in DIR and every\n"
           "directory below it, never replacing a file. The outcome of every file goes to\n"
           "standard output.\n"
           "\n"
           "  -t, --types LIST      file types separated by commas: mp3, m4a, m4p, flac,\n"
           "                        ogg, oga, opus, wma, wav, aif, aiff, ape, wv, mpc, dsf;\n"
           "                        music for all of them; or all for every file; in any\n"
           "                        letter case (default: the types saved by the window;\n"
           "                        mp3 when none)\n"
           "  -n, --dry-run         rename nothing; print what the job would do\n"
           "  -o, --results FILE    also write the lines to FILE (locked, written as it\n"
           "                        goes); never a file the job would rename\n"
           "  -0, --null            print records of NUL-ended fields instead of lines:\n"
           "                        word, old name, new name, reason\n"
           "      --skip            answer every question with skip\n"
           "      --separators      also remove one '-', '.', '_' or dash after the number\n"
           "                        (and take 1-01, CD1 01, Disc 2 - 03, (01) and [01]\n"
           "                        as one number)\n"
           "      --keep-title-numbers\n"
           "                        let the title and artist tags say where the number\n"
           "                        ends (99 Luftballons.mp3, 10cc - 01 - ....mp3)\n"
           "      --no-separators, --no-keep-title-numbers\n"
           "                        turn an option off (default: the Rename Options saved\n"
           "                        by the window; both off when none are saved)\n"
           "      --playlists, --no-playlists\n"
           "                        have playlists (m3u, m3u8, pls, xspf) and cue sheets\n"
           "                        follow the renames, and files named like a track\n"
           "                        (lrc, txt, cue, jpg, jpeg, png, nfo) take its new name\n"
           "                        (default: the Rename Options saved by the window; on\n"
           "                        when none are saved)\n"
           "      --playlists-in DIR\n"
           "                        also update the playlists in DIR and below it (a music\n"
           "                        player's playlist folder); may be given more than once\n"
           "  -q, --quiet           show no progress\n"
           "      --undo[=JOURNAL]  give the files of the last job (or of JOURNAL, a name\n"
           "                        listed by --jobs or a path) their old names back\n"
           "  -y, --yes             undo without asking (needed without a terminal)\n"
           "      --changed         with --undo: also give their old names back to files\n"
           "                        changed after the job (edited or touched), unasked\n"
           "      --same-drive      with --undo: the drive of the job's folder is the one the\n"
           "                        job renamed on, where nothing tells it from another drive\n"
           "                        with the same folders (-y does not say so)\n"
           "      --jobs            list the jobs that can be undone\n"
           "  -h, --help            show this help\n"
           "  -V, --version         show the version\n"
           "\n"
           "Names that are not printable as they are (control characters, bytes that are no\n"
           "character, a quote) are printed in the shell's $'...' quoting; the results file\n"
           "keeps every name's exact bytes.\n"
           "\n"
           "Exit status: 0 done, 1 some file not renamed, some directory not searched or\n"
           "standard output not written, 2 bad usage or the job could not start (--undo:\n"
           "nothing to undo, or not confirmed), 3 stopped because the results file or the\n"
           "journal could not be written, 130 stopped by Ctrl+C (or x in the question),\n"
           "143 by SIGTERM, 129 by SIGHUP.\n";
}

namespace {

// The message for an option that getopt refused: arg is the command-line word it was read from.
std::string UnknownOption(const char* arg)
{
    // A null arg is read as an empty word, so only the optopt case or the bare last message can
    // apply to it.
    const std::string word = arg ? arg : "";
    // "--dry-run=yes": a long option, possibly abbreviated, that takes no value but was given one.
    const std::size_t equals = word.find('=');
    // Example: --dry=yes gives the name "dry", a prefix of the no_argument option "dry-run", so
    // the message is "option --dry takes no value"; --undo takes an optional value and is never
    // matched here, nor is the empty name of "--=x".
    if (word.compare(0, 2, "--") == 0 && equals != std::string::npos) {
        const std::string name = word.substr(2, equals - 2);
        for (const option* o = kLongOptions; o->name; ++o) {
            if (o->has_arg == no_argument && !name.empty() &&
                std::string_view(o->name).substr(0, name.size()) == name)
                return "option " + word.substr(0, equals) + " takes no value";
        }
    }
    // Any other long word is named without its value: "--colour=red" gives "unknown option
    // --colour".
    if (word.compare(0, 2, "--") == 0)
        return "unknown option " + word.substr(0, equals);
    // For a short option getopt leaves the refused letter in optopt; zero means there is none and
    // values of 256 and up are long-only codes, not letters, so both fall to the whole word.
    if (optopt != 0 && optopt < 256)
        return std::string("unknown option -") + static_cast<char>(optopt);
    return "unknown option " + word;
}

} // namespace

namespace {

// What the command line asked for besides the options' values: read first, checked together.
struct Seen {
    bool undo = false;
    bool jobs = false;
    bool help = false;
    bool version = false;
    // These record that an option was given at all, even with the default value, so that --undo
    // and --jobs can refuse it.
    bool typesGiven = false;
    bool ruleGiven = false;
    std::optional<std::string> undoJournal;   // --undo=JOURNAL
};

// Takes one option that getopt_long returned as c into *options and *seen.
bool ReadOption(int c, char** argv, Options* options, Seen* seen, std::string* error)
{
    // Each option without a value just records itself; given twice it stays set, and of the paired
    // on and off options below, the last one on the command line wins.
    switch (c) {
    // --types is kept as text here and checked by ParseTypes only once the job's directory has
    // been taken.
    case 't': options->types = optarg; seen->typesGiven = true; return true;
    case 'n': options->dryRun = true; return true;
    case 'q': options->quiet = true; return true;
    case '0': options->null = true; return true;
    case 'y': options->yes = true; return true;
    case kSkipOption: options->skip = true; return true;
    case kJobsOption: seen->jobs = true; return true;
    case kChangedOption: options->changed = true; return true;
    case kSameDriveOption: options->sameDrive = true; return true;
    case 'h': seen->help = true; return true;
    case 'V': seen->version = true; return true;
    case 'o':
        options->results = optarg;
        // An empty results name means standard output only, so "-o ''" is refused rather than read
        // that way.
        if (!options->results.empty())
            return true;
        *error = "--results needs a file name";
        return false;
    case kUndoOption:
        seen->undo = true;
        // optarg is set only for the attached form --undo=JOURNAL; a separate word after a bare
        // --undo stays an operand.
        if (optarg)
            seen->undoJournal = optarg;
        return true;
    case kSeparatorsOption:
    case kNoSeparatorsOption:
        // The optional becomes set either way, so --no-separators overrides a saved setting of on
        // rather than leaving the choice to the settings file.
        options->separators = c == kSeparatorsOption;
        seen->ruleGiven = true;
        return true;
    case kKeepTitleNumbersOption:
    case kNoKeepTitleNumbersOption:
        options->keepTitleNumbers = c == kKeepTitleNumbersOption;
        seen->ruleGiven = true;
        return true;
    case kPlaylistsOption:
    case kNoPlaylistsOption:
        options->playlists = c == kPlaylistsOption;
        seen->ruleGiven = true;
        return true;
    case kPlaylistsInOption:
        // required_argument makes optarg non-null here; only an empty folder name has to be
        // refused.
        if (*optarg == '\0') {
            *error = "--playlists-in needs a folder";
            return false;
        }
        // Each --playlists-in adds one folder in command-line order; a folder given twice is kept
        // twice.
        options->playlistFolders.emplace_back(optarg);
        seen->ruleGiven = true;
        return true;
    // The leading ':' of the short option string makes getopt_long return ':' for a missing value;
    // optind has already moved past the option, so argv[optind - 1] is the word that lacked it.
    case ':':
        *error = std::string("option ") + argv[optind - 1] + " needs a value";
        return false;
    }
    // Any other value, such as the '?' of an unknown option, returns false with *error left empty,
    // which tells ParseOptions to build the message with UnknownOption.
    return false;
}

// The combinations of options that make no sense together.
bool CheckCombination(const Seen& seen, const Options& options, std::string* error)
{
    if (seen.undo && seen.jobs) {
        *error = "--undo and --jobs cannot be combined";
        return false;
    }
    // --types, the rename options, --dry-run and --skip only shape a rename job, so with --undo or
    // --jobs they are refused rather than silently ignored.
    if ((seen.undo || seen.jobs) && (options.dryRun || options.skip || seen.typesGiven || seen.ruleGiven)) {
        *error = std::string(seen.undo ? "--undo" : "--jobs") +
                 " takes no --types, --dry-run, --skip or rename options";
        return false;
    }
    // --yes, --changed and --same-drive only change how an undo asks and what it takes back; each
    // is refused without --undo.
    if (options.yes && !seen.undo) {
        *error = "--yes is for --undo only";
        return false;
    }
    if (options.changed && !seen.undo) {
        *error = "--changed is for --undo only";
        return false;
    }
    if (options.sameDrive && !seen.undo) {
        *error = "--same-drive is for --undo only";
        return false;
    }
    // The operands of --jobs are counted later in ParseOptions, which knows them, and refused
    // there with this same message.
    if (seen.jobs && (!options.results.empty() || options.null)) {
        *error = "--jobs takes no directory, no --results and no --null";
        return false;
    }
    return true;
}

// --undo's journal: given as --undo=JOURNAL or as the one operand; never empty.
bool TakeUndoJournal(const Seen& seen, int operands, char** rest, Options* options, std::string* error)
{
    // Example: "--undo=a b" counts 1 + 1 = 2 and is refused; "--undo b" counts 1 and takes b.
    if (operands + (seen.undoJournal ? 1 : 0) > 1) {
        *error = "--undo takes at most one journal";
        return false;
    }
    // The mode is set before the journal is looked at, so a bare --undo returns true with dir left
    // empty as an undo of the last job.
    options->mode = Mode::kUndo;
    if (seen.undoJournal)
        options->dir = *seen.undoJournal;
    else if (operands == 1)
        options->dir = rest[0];
    else
        return true;
    // An empty dir stands for the last job, so a journal given as an empty word is refused rather
    // than quietly read that way.
    if (options->dir.empty()) {
        *error = "the journal name is empty; --undo without a name takes the last job";
        return false;
    }
    return true;
}

// A job's one directory, and its --types checked before anything is opened.
bool TakeJobDirectory(const Seen& seen, int operands, char** rest, Options* options, std::string* error)
{
    if (operands != 1) {
        *error = operands == 0 ? "no directory given" : "only one directory can be given";
        return false;
    }
    options->dir = rest[0];
    if (options->dir.empty()) {
        *error = "the directory name is empty";
        return false;
    }
    // The choice is parsed only to reject a bad list before anything is opened; it is then thrown
    // away and options->types keeps the text.
    TypeChoice types;
    if (seen.typesGiven && !ParseTypes(options->types, &types, error))
        return false;
    options->mode = Mode::kJob;
    return true;
}

} // namespace

bool ParseOptions(int argc, char** argv, Options* options, std::string* error)
{
    Seen seen;
    // Cleared first because an empty *error after a refused option is how ReadOption asks for
    // UnknownOption's message.
    error->clear();
    // getopt keeps its position in globals: start afresh, and report errors ourselves.
    optind = 0;
    opterr = 0;
    for (;;) {
        int index = 0;
        // The word being read: an error in a group of short options ("-nz") leaves optind on it.
        const int before = optind == 0 ? 1 : optind;
        // The leading ':' makes a missing value come back as ':' instead of '?', so ReadOption can
        // tell it from an unknown option.
        const int c = ::getopt_long(argc, argv, ":t:no:q0yhV", kLongOptions, &index);
        if (c == -1)
            break;
        if (ReadOption(c, argv, options, &seen, error))
            continue;
        if (error->empty())
            *error = UnknownOption(optind > before ? argv[optind - 1] : argv[before]);
        return false;
    }
    // Help and version are answered before any combination or operand check, so "--undo --jobs
    // --help" still prints the help; help wins when both are given.
    if (seen.help || seen.version) {
        options->mode = seen.help ? Mode::kHelp : Mode::kVersion;
        return true;
    }
    if (!CheckCombination(seen, *options, error))
        return false;
    // The words left after getopt_long are the operands: one directory for a job, at most one
    // journal for --undo, none for --jobs.
    const int operands = argc - optind;
    if (seen.jobs) {
        if (operands != 0) {
            *error = "--jobs takes no directory, no --results and no --null";
            return false;
        }
        options->mode = Mode::kJobs;
        return true;
    }
    if (seen.undo)
        return TakeUndoJournal(seen, operands, argv + optind, options, error);
    return TakeJobDirectory(seen, operands, argv + optind, options, error);
}

bool ParseTypes(const std::string& given, TypeChoice* types, std::string* error)
{
    *types = {};
    // Letter case is folded on ASCII letters only, so "MP3,Flac" is read as "mp3,flac"; the error
    // message still quotes the list as given.
    const std::string list = AsciiLowered(given);
    // "all" counts only as the whole list; inside a list such as "mp3,all" it is checked like any
    // other word.
    if (list == "all") {
        types->typecode[0] = true;
        return true;
    }
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = list.find(',', start);
        // Example: "mp3,flac" finds the comma at 3 and takes "mp3", then starts at 4, finds no
        // comma and takes "flac" to the end.
        const std::string word = list.substr(start, comma == std::string::npos ? std::string::npos
                                                                               : comma - start);
        // Looked up for every word, including mp3, m4a, m4p and music, which the branches below
        // test first.
        const int other = OtherMusicIndex("." + word);
        if (word == "mp3" || word == "m4a" || word == "m4p") {
            types->typecode[word == "mp3" ? 1 : word == "m4a" ? 2 : 3] = true;
        } else if (word == "music") {
            types->typecode[1] = types->typecode[2] = types->typecode[3] = true;
            // music ticks the three typecode types and every bit of others but not [0], so it
            // still means music files only.
            types->others.set();
        } else if (other >= 0) {
            types->others.set(static_cast<std::size_t>(other));
        } else {
            *error = "--types takes music types (mp3, m4a, m4p, flac, ogg, oga, opus, wma, wav, aif, "
                     "aiff, ape, wv, mpc, dsf) separated by commas, music for all of them, or all; "
                     "not '" + given + "'";
            *types = {};
            // The choice was emptied just before, so a refused list leaves no half-read selection
            // behind.
            return false;
        }
        // A repeated word just sets the same flag again; the loop ends after the word that has no
        // comma behind it.
        if (comma == std::string::npos)
            return true;
        start = comma + 1;
    }
}

std::array<bool, 4> SavedTypes()
{
    std::string codeword;
    // With the empty default, a missing key reads as an empty code word.
    GetPrivateProfileString(kSettingsSection, kTypeCodeKey, "", codeword, kSettingsValueSize,
                            kSettingsFileName);
    std::array<bool, 4> typecode = OptionFlagsFromCode(codeword);
    // When no flag comes out set, whether nothing was saved or the saved word ticks nothing, mp3
    // alone is chosen.
    if (!HasAnyOption(typecode))
        typecode = {false, true, false, false};
    return typecode;
}

RuleFlags RuleFlagsFor(const Options& options)
{
    // Starts from the saved RuleCode flags; each option overrides its flag only when given, so
    // --no-playlists can turn off a saved on.
    RuleFlags flags = SavedRuleFlags();
    if (options.separators)
        flags[kRuleSeparators] = *options.separators;
    if (options.keepTitleNumbers)
        flags[kRuleKeepTitleNumbers] = *options.keepTitleNumbers;
    if (options.playlists)
        flags[kRulePlaylists] = *options.playlists;
    return flags;
}

} // namespace pelrin::cli
