// pelrin-cli: the renaming job for shells and machines without a desktop. See man/pelrin-cli.1.in.

#include "cli/options.h"
#include "cli/run.h"
#include "platform/os/processsetup.h"

#include <clocale>
#include <csignal>
#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    using namespace pelrin::cli;
    pelrin::SetUpProcess();
    // Names are printed as the locale's characters (cli/quoting.h).
    std::setlocale(LC_CTYPE, "");
    // A closed pipe on standard output is a write error that ends the printing, never the work.
    std::signal(SIGPIPE, SIG_IGN);
    Options options;
    std::string error;
    if (!ParseOptions(argc, argv, &options, &error)) {
        std::fprintf(stderr, "pelrin-cli: %s\nTry 'pelrin-cli --help' for more information.\n",
                     error.c_str());
        return kCannotStart;
    }
    switch (options.mode) {
    case Mode::kHelp:
        std::fputs(UsageText(), stdout);
        return kDone;
    case Mode::kVersion:
        std::printf("pelrin-cli %s\n", PELRIN_VERSION);
        return kDone;
    case Mode::kUndo:
        return RunUndo(options);
    case Mode::kJobs:
        return ListJobs();
    case Mode::kJob:
        break;
    }
    return RunJob(options);
}
