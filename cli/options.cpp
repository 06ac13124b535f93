#include "cli/options.h"

#include "settings/optioncode.h"
#include "settings/profile.h"
#include "settings/rulecode.h"

#include <getopt.h>

#include <string_view>

namespace pelrin::cli {

namespace {

enum LongOnly {
    kSkipOption = 1000,
    kUndoOption,
    kJobsOption,
    kChangedOption,
    kSeparatorsOption,
    kNoSeparatorsOption,
    kKeepTitleNumbersOption,
    kNoKeepTitleNumbersOption,
};

const option kLongOptions[] = {
    {"types", required_argument, nullptr, 't'},
    {"dry-run", no_argument, nullptr, 'n'},
    {"results", required_argument, nullptr, 'o'},
    {"quiet", no_argument, nullptr, 'q'},
    {"null", no_argument, nullptr, '0'},
    {"yes", no_argument, nullptr, 'y'},
    {"skip", no_argument, nullptr, kSkipOption},
    {"undo", no_argument, nullptr, kUndoOption},
    {"jobs", no_argument, nullptr, kJobsOption},
    {"changed", no_argument, nullptr, kChangedOption},
    {"separators", no_argument, nullptr, kSeparatorsOption},
    {"no-separators", no_argument, nullptr, kNoSeparatorsOption},
    {"keep-title-numbers", no_argument, nullptr, kKeepTitleNumbersOption},
    {"no-keep-title-numbers", no_argument, nullptr, kNoKeepTitleNumbersOption},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {nullptr, 0, nullptr, 0},
};

} // namespace

const char* UsageText()
{
    return "usage: pelrin-cli [OPTIONS] DIR\n"
           "       pelrin-cli --undo [JOURNAL] [-y] [-0] [-o FILE] [-q]\n"
           "       pelrin-cli --jobs\n"
           "Removes the leading track numbers from the names of music files in DIR and every\n"
           "directory below it, never replacing a file. The outcome of every file goes to\n"
           "standard output.\n"
           "\n"
           "  -t, --types LIST      file types: mp3, m4a, m4p separated by commas, or all\n"
           "                        in any letter case (default: the types saved by the\n"
           "                        window; mp3 when none)\n"
           "  -n, --dry-run         rename nothing; print what the job would do\n"
           "  -o, --results FILE    also write the lines to FILE (locked, written as it\n"
           "                        goes); never a file the job would rename\n"
           "  -0, --null            print records of NUL-ended fields instead of lines:\n"
           "                        word, old name, new name, reason\n"
           "      --skip            answer every question with skip\n"
           "      --separators      also remove one '-', '.' or '_' after the number (and\n"
           "                        take a disc and track number such as 1-01 as one)\n"
           "      --keep-title-numbers\n"
           "                        keep the name of a file whose title tag begins with\n"
           "                        the number (99 Luftballons.mp3)\n"
           "      --no-separators, --no-keep-title-numbers\n"
           "                        turn an option off (default: the Rename Options saved\n"
           "                        by the window; both off when none are saved)\n"
           "  -q, --quiet           show no progress\n"
           "      --undo [JOURNAL]  give the files of the last job (or of JOURNAL, a name\n"
           "                        listed by --jobs or a path) their old names back\n"
           "  -y, --yes             undo without asking (needed without a terminal)\n"
           "      --changed         with --undo: also give their old names back to files\n"
           "                        changed after the job (edited or touched), unasked\n"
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
           "journal could not be written.\n";
}

namespace {

// The message for an option that getopt refused: arg is the command-line word it was read from.
std::string UnknownOption(const char* arg)
{
    const std::string word = arg ? arg : "";
    // "--dry-run=yes": a long option, possibly abbreviated, that takes no value but was given one.
    const std::size_t equals = word.find('=');
    if (word.compare(0, 2, "--") == 0 && equals != std::string::npos) {
        const std::string name = word.substr(2, equals - 2);
        for (const option* o = kLongOptions; o->name; ++o) {
            if (o->has_arg == no_argument && !name.empty() &&
                std::string_view(o->name).substr(0, name.size()) == name)
                return "option " + word.substr(0, equals) + " takes no value";
        }
    }
    if (word.compare(0, 2, "--") == 0)
        return "unknown option " + word.substr(0, equals);
    if (optopt != 0 && optopt < 256)
        return std::string("unknown option -") + static_cast<char>(optopt);
    return "unknown option " + word;
}

} // namespace

bool ParseOptions(int argc, char** argv, Options* options, std::string* error)
{
    bool undo = false;
    bool jobs = false;
    bool help = false;
    bool version = false;
    bool typesGiven = false;
    bool ruleGiven = false;
    // getopt keeps its position in globals: start afresh, and report errors ourselves.
    optind = 0;
    opterr = 0;
    for (;;) {
        int index = 0;
        // The word being read: an error in a group of short options ("-nz") leaves optind on it.
        const int before = optind == 0 ? 1 : optind;
        const int c = ::getopt_long(argc, argv, ":t:no:q0yhV", kLongOptions, &index);
        if (c == -1)
            break;
        switch (c) {
        case 't':
            options->types = optarg;
            typesGiven = true;
            break;
        case 'n':
            options->dryRun = true;
            break;
        case 'o':
            options->results = optarg;
            if (options->results.empty()) {
                *error = "--results needs a file name";
                return false;
            }
            break;
        case 'q':
            options->quiet = true;
            break;
        case '0':
            options->null = true;
            break;
        case 'y':
            options->yes = true;
            break;
        case kSkipOption:
            options->skip = true;
            break;
        case kUndoOption:
            undo = true;
            break;
        case kJobsOption:
            jobs = true;
            break;
        case kChangedOption:
            options->changed = true;
            break;
        case kSeparatorsOption:
        case kNoSeparatorsOption:
            options->separators = c == kSeparatorsOption;
            ruleGiven = true;
            break;
        case kKeepTitleNumbersOption:
        case kNoKeepTitleNumbersOption:
            options->keepTitleNumbers = c == kKeepTitleNumbersOption;
            ruleGiven = true;
            break;
        case 'h':
            help = true;
            break;
        case 'V':
            version = true;
            break;
        case ':':
            *error = std::string("option ") + argv[optind - 1] + " needs a value";
            return false;
        default:
            *error = UnknownOption(optind > before ? argv[optind - 1] : argv[before]);
            return false;
        }
    }
    if (help) {
        options->mode = Mode::kHelp;
        return true;
    }
    if (version) {
        options->mode = Mode::kVersion;
        return true;
    }

    const int operands = argc - optind;
    if (undo && jobs) {
        *error = "--undo and --jobs cannot be combined";
        return false;
    }
    if ((undo || jobs) && (options->dryRun || options->skip || typesGiven || ruleGiven)) {
        *error = std::string(undo ? "--undo" : "--jobs") +
                 " takes no --types, --dry-run, --skip or rename options";
        return false;
    }
    if (options->yes && !undo) {
        *error = "--yes is for --undo only";
        return false;
    }
    if (options->changed && !undo) {
        *error = "--changed is for --undo only";
        return false;
    }
    if (jobs) {
        if (operands != 0 || !options->results.empty() || options->null) {
            *error = "--jobs takes no directory, no --results and no --null";
            return false;
        }
        options->mode = Mode::kJobs;
        return true;
    }
    if (undo) {
        if (operands > 1) {
            *error = "--undo takes at most one journal";
            return false;
        }
        options->mode = Mode::kUndo;
        if (operands == 1)
            options->dir = argv[optind];
        return true;
    }
    if (operands == 0) {
        *error = "no directory given";
        return false;
    }
    if (operands > 1) {
        *error = "only one directory can be given";
        return false;
    }
    options->dir = argv[optind];
    if (options->dir.empty()) {
        *error = "the directory name is empty";
        return false;
    }
    if (typesGiven) {
        std::array<bool, 4> typecode{};
        if (!ParseTypes(options->types, &typecode, error))
            return false;
    }
    options->mode = Mode::kJob;
    return true;
}

bool ParseTypes(const std::string& given, std::array<bool, 4>* typecode, std::string* error)
{
    *typecode = {};
    std::string list = given;
    for (char& c : list) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    if (list == "all") {
        (*typecode)[0] = true;
        return true;
    }
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = list.find(',', start);
        const std::string word = list.substr(start, comma == std::string::npos ? std::string::npos
                                                                               : comma - start);
        if (word == "mp3") {
            (*typecode)[1] = true;
        } else if (word == "m4a") {
            (*typecode)[2] = true;
        } else if (word == "m4p") {
            (*typecode)[3] = true;
        } else {
            *error = "--types takes mp3, m4a and m4p separated by commas, or all; not '" + given + "'";
            *typecode = {};
            return false;
        }
        if (comma == std::string::npos)
            return true;
        start = comma + 1;
    }
}

std::array<bool, 4> SavedTypes()
{
    std::string codeword;
    GetPrivateProfileString(kSettingsSection, kTypeCodeKey, "", codeword, kSettingsValueSize,
                            kSettingsFileName);
    std::array<bool, 4> typecode = OptionFlagsFromCode(codeword);
    if (!HasAnyOption(typecode))
        typecode = {false, true, false, false};
    return typecode;
}

std::array<bool, 2> RuleFlagsFor(const Options& options)
{
    RuleFlags flags = SavedRuleFlags();
    if (options.separators)
        flags[kRuleSeparators] = *options.separators;
    if (options.keepTitleNumbers)
        flags[kRuleKeepTitleNumbers] = *options.keepTitleNumbers;
    return flags;
}

} // namespace pelrin::cli
