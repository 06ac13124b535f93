// pelrin-bench: times one renaming job on a generated or given tree, without any window.
//
//   pelrin-bench [--files N] [--seed S] [--tree DIR] [--types XXXX] [--results FILE]
//                [--workdir DIR] [--journal DIR] [--keep] [--baseline | --dry-run]
//                [--tagged] [--separators] [--keep-title-numbers]
//                [--playlists N] [--follow-playlists]
//
// Its last line is "examined=N renamed=M seconds=T files_per_second=R peak_rss_kb=K", where T is
// the time of the job alone (results file, walk, close), not of making the tree. With --dry-run
// the job renames nothing and writes no results file: T is the time of its plan (the walk over
// PlannedRenames, the preview's engine step), and M counts the renames planned.

#include "bench/baseline.h"
#include "bench/treegen.h"
#include "engine/job/jobstate.h"
#include "engine/journal/journal.h"
#include "engine/job/plan.h"
#include "engine/job/renamer.h"
#include "engine/job/playlistfollowing.h"
#include "engine/results/resultsfile.h"
#include "platform/os/processsetup.h"
#include "tags/titletags.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace pelrin::bench {

namespace {

struct Options {
    long files = 10000;
    std::uint32_t seed = 1;
    std::string tree;           // run on this tree instead of a generated one
    std::string types = "0100";
    std::string results;        // default: in the temporary folder
    std::string workdir;        // where the temporary folder goes (default $TMPDIR or /tmp)
    std::string journal;        // keep a job journal in this folder, as the window and pelrin-cli do
    bool keep = false;
    bool baseline = false;
    bool dryRun = false;
    bool tagged = false;        // the generated files carry title tags
    long playlists = 0;         // album playlists written into the generated tree
    bool followPlaylists = false;   // the job updates playlists and files named like a track
    RuleOptions rule;           // the rename options of the job
};

// Every question is answered with "Skip Renaming".
class SkipQuestion final : public ConflictQuestion {
public:
    void Ask(JobState& state) override
    {
        ++asked;
        state.ChangeName = false;
    }
    long asked = 0;
};

// Takes each status text as a window's static control would, and shows nothing.
class QuietStatusLine final : public StatusLine {
public:
    void SetText(const std::string& text) override { m_text = text; }

private:
    std::string m_text;
};

void Usage(std::FILE* out)
{
    std::fputs("usage: pelrin-bench [--files N] [--seed S] [--tree DIR] [--types XXXX]\n"
               "                    [--results FILE] [--workdir DIR] [--journal DIR] [--keep]\n"
               "                    [--baseline | --dry-run]\n"
               "  --files N      generate a tree of N files (default 10000)\n"
               "  --seed S       seed of the generated tree (default 1)\n"
               "  --tree DIR     run on DIR instead (its files are renamed!)\n"
               "  --types XXXX   TypeCode: all, mp3, m4a, m4p as 0/1 (default 0100)\n"
               "  --results FILE results file (default: in the temporary folder)\n"
               "  --workdir DIR  where the temporary folder is made (default $TMPDIR or /tmp)\n"
               "  --journal DIR  keep a job journal in DIR, as the window and pelrin-cli do\n"
               "  --keep         keep the temporary folder\n"
               "  --baseline     run the minimal C loop instead of the engine\n"
               "  --dry-run      plan the job without renaming anything (no results file)\n"
               "  --tagged       give the generated mp3 and m4a files small real title tags\n"
               "  --separators   the rename option: remove a separator after the number\n"
               "  --playlists N  write an album playlist (m3u8) into N folders of the generated tree\n"
               "  --follow-playlists\n"
               "                 the rename option: playlists and files named like a track follow\n"
               "  --keep-title-numbers\n"
               "                 the rename option: read the title tags, keep numbers that begin a title\n",
               out);
}

bool ParseOptions(int argc, char** argv, Options* options)
{
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        auto value = [&]() -> std::string { return argv[++i]; };
        if (arg == "--keep") {
            options->keep = true;
        } else if (arg == "--baseline") {
            options->baseline = true;
        } else if (arg == "--tagged") {
            options->tagged = true;
        } else if (arg == "--separators") {
            options->rule.separators = true;
        } else if (arg == "--keep-title-numbers") {
            options->rule.keepTitleNumbers = true;
        } else if (arg == "--follow-playlists") {
            options->followPlaylists = true;
        } else if (arg == "--playlists" && hasValue) {
            options->playlists = std::strtol(value().c_str(), nullptr, 10);
        } else if (arg == "--dry-run") {
            options->dryRun = true;
        } else if (arg == "--files" && hasValue) {
            options->files = std::strtol(value().c_str(), nullptr, 10);
        } else if (arg == "--seed" && hasValue) {
            options->seed = static_cast<std::uint32_t>(std::strtoul(value().c_str(), nullptr, 10));
        } else if (arg == "--tree" && hasValue) {
            options->tree = value();
        } else if (arg == "--types" && hasValue) {
            options->types = value();
        } else if (arg == "--results" && hasValue) {
            options->results = value();
        } else if (arg == "--workdir" && hasValue) {
            options->workdir = value();
        } else if (arg == "--journal" && hasValue) {
            options->journal = value();
        } else {
            std::fprintf(stderr, "pelrin-bench: unknown or incomplete option '%s'\n", arg.c_str());
            return false;
        }
    }
    if (options->types.size() != 4 || options->types.find_first_not_of("01") != std::string::npos) {
        std::fprintf(stderr, "pelrin-bench: --types takes four characters of 0 and 1\n");
        return false;
    }
    if (options->dryRun && (options->baseline || !options->journal.empty())) {
        std::fprintf(stderr, "pelrin-bench: --dry-run renames nothing: no --baseline, no --journal\n");
        return false;
    }
    if (options->files < 0) {
        std::fprintf(stderr, "pelrin-bench: --files takes a number of files\n");
        return false;
    }
    return true;
}

struct Run {
    long questions = -1;   // not counted by the baseline
    long examined = 0;
    long renamed = 0;
    double seconds = 0;
};

bool RunJob(const Options& options, const std::string& top, const std::string& resultsPath,
            Run* run)
{
    std::array<bool, 4> typecode{};
    for (std::size_t i = 0; i < 4; ++i)
        typecode[i] = options.types[i] == '1';

    const auto start = std::chrono::steady_clock::now();
    if (options.dryRun) {
        // The plan, as the preview makes it: the job's walk and rule over a target that renames
        // nothing, every question skipped.
        JobState state;
        state.typecode = typecode;
        state.rule = options.rule;
        QuietStatusLine line1;
        QuietStatusLine line2;
        state.SBox = {&line1, &line2};
        PlannedRenames planned;
        SkipQuestion question;
        Renamer renamer(state, question, RenamerHooks{.target = &planned, .titles = &TitleTags()});
        renamer.ScanDirectoryTree(top);
        run->examined = state.nexamined;
        run->renamed = state.nrenamed;
        run->questions = question.asked;
        run->seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        return true;
    }
    ResultsFile results;
    std::string reason;
    if (!results.CreateAt(resultsPath, &reason)) {
        std::fprintf(stderr, "pelrin-bench: cannot create %s: %s\n", resultsPath.c_str(),
                     reason.c_str());
        return false;
    }
    if (options.baseline) {
        // The baseline writes to the results file's descriptor, through its own buffer.
        const BaselineCounts counts = RunBaseline(top, typecode, results.Descriptor());
        run->examined = counts.examined;
        run->renamed = counts.renamed;
    } else {
        JobState state;
        state.typecode = typecode;
        state.rule = options.rule;
        QuietStatusLine line1;
        QuietStatusLine line2;
        state.SBox = {&line1, &line2};
        state.fo = &results;
        SkipQuestion question;
        JobJournal journal;
        std::optional<PlaylistFollowing> following;
        RenamerHooks hooks;
        hooks.titles = &TitleTags();
        // As in the window and pelrin-cli: the results file is passed over wherever it lies.
        hooks.passOver = IdentityOf(results.Descriptor());
        hooks.workerPerProcessor = true;
        if (!options.journal.empty()) {
            if (!journal.Create(options.journal, top, &reason)) {
                std::fprintf(stderr, "pelrin-bench: cannot create a journal in %s: %s\n",
                             options.journal.c_str(), reason.c_str());
                return false;
            }
            hooks.recorder = &journal;
        }
        // As the job flow does it: the playlists read before the walk, updated after it (only
        // with --journal: without one, the playlists are planned as in a dry run).
        if (options.followPlaylists) {
            following.emplace(top, std::vector<std::string>());
            following->Scan();
            hooks.recorder = following->Watch(hooks.recorder);
        }
        Renamer renamer(state, question, hooks);
        renamer.ScanDirectoryTree(top);
        if (following)
            following->Finish(options.journal.empty() ? nullptr : &journal, journal.Path(), &results);
        journal.Close(nullptr);
        run->examined = state.nexamined;
        run->renamed = state.nrenamed;
        run->questions = question.asked;
        if (renamer.Stopped()) {
            std::fprintf(stderr,
                         "pelrin-bench: The job was stopped because the results file %s cannot "
                         "be written: %s\nNo further file was renamed; %d %s renamed before the "
                         "stop.\n",
                         resultsPath.c_str(), renamer.Failure().c_str(), state.nrenamed,
                         state.nrenamed == 1 ? "file was" : "files were");
            return false;
        }
    }
    if (!results.Close(&reason)) {
        std::fprintf(stderr, "pelrin-bench: writing %s failed: %s\n", resultsPath.c_str(),
                     reason.c_str());
        return false;
    }
    run->seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return true;
}

// Writes an album playlist into the first count folders that hold mp3 files: an #EXTINF line and
// the file's name for each, as a ripper writes them. Returns the number written.
long WriteAlbumPlaylists(const std::string& top, long count)
{
    namespace fs = std::filesystem;
    long written = 0;
    for (auto it = fs::recursive_directory_iterator(top); it != fs::recursive_directory_iterator() &&
                                                          written < count; ++it) {
        if (!it->is_directory())
            continue;
        std::vector<std::string> names;
        for (const fs::directory_entry& entry : fs::directory_iterator(it->path())) {
            if (entry.is_regular_file() && entry.path().extension() == ".mp3")
                names.push_back(entry.path().filename().string());
        }
        if (names.empty())
            continue;
        std::ofstream out(it->path() / "album.m3u8", std::ios::binary);
        out << "#EXTM3U\n";
        for (const std::string& name : names)
            out << "#EXTINF:-1," << name.substr(0, name.size() - 4) << "\n" << name << "\n";
        ++written;
    }
    return written;
}

long PeakRssKb()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;   // kilobytes on Linux
}

int Main(int argc, char** argv)
{
    Options options;
    if (argc > 1 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        Usage(stdout);
        return 0;
    }
    if (!ParseOptions(argc, argv, &options)) {
        Usage(stderr);
        return 2;
    }

    // The temporary folder holds the generated tree and, by default, the results file.
    std::string scratch;
    if (options.tree.empty() || options.results.empty()) {
        const char* tmp = std::getenv("TMPDIR");
        std::string base = !options.workdir.empty() ? options.workdir
                                                    : (tmp && *tmp ? tmp : "/tmp");
        std::string pattern = base + "/pelrin-bench-XXXXXX";
        if (!::mkdtemp(pattern.data())) {
            std::fprintf(stderr, "pelrin-bench: cannot make a folder in %s: %s\n", base.c_str(),
                         std::strerror(errno));
            return 1;
        }
        scratch = pattern;
    }

    std::string top = options.tree;
    if (top.empty()) {
        top = scratch + "/tree";
        TreeStats stats;
        std::string reason;
        if (::mkdir(top.c_str(), 0755) != 0 || !MakeTree(top, options.files, options.seed, &stats,
                                                          &reason, options.tagged)) {
            std::fprintf(stderr, "pelrin-bench: cannot make the tree: %s\n", reason.c_str());
            RemoveTree(scratch, nullptr);
            return 1;
        }
        std::printf("tree=%s files=%ld folders=%ld seed=%u\n", top.c_str(), stats.files,
                    stats.folders, options.seed);
        if (options.playlists > 0)
            std::printf("playlists=%ld\n", WriteAlbumPlaylists(top, options.playlists));
        // Write the new tree out now, so that the job does not pay for it.
        ::sync();
    }
    const std::string resultsPath = options.results.empty() ? scratch + "/results.txt"
                                                            : options.results;

    Run run;
    const bool ok = RunJob(options, top, resultsPath, &run);

    if (!scratch.empty()) {
        std::string reason;
        if (options.keep)
            std::printf("kept=%s\n", scratch.c_str());
        else if (!RemoveTree(scratch, &reason))
            std::fprintf(stderr, "pelrin-bench: %s\n", reason.c_str());
    }
    if (!ok)
        return 1;

    if (run.questions >= 0)
        std::printf("questions=%ld (all answered \"Skip Renaming\")\n", run.questions);
    const double rate = run.seconds > 0 ? run.examined / run.seconds : 0;
    std::printf("examined=%ld renamed=%ld seconds=%.4f files_per_second=%.0f peak_rss_kb=%ld\n",
                run.examined, run.renamed, run.seconds, rate, PeakRssKb());
    return 0;
}

} // namespace

} // namespace pelrin::bench

int main(int argc, char** argv)
{
    pelrin::SetUpProcess();
    return pelrin::bench::Main(argc, argv);
}
