#pragma once

// Runs a program the tests built, its standard input and output on /dev/null (a million lines need
// not be held by the test), and gives its exit status, its standard error and the most memory it
// held.

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace pelrin::testing {

struct QuietRun {
    int status = -1;    // the exit status, or 128 + the signal that ended it
    std::string err;
    long peakKiB = 0;   // its maximum resident set
};

inline QuietRun RunQuietly(const char* program, const std::vector<std::string>& args)
{
    QuietRun run;
    int err[2];
    if (::pipe(err) != 0)
        return run;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(::open("/dev/null", O_RDONLY), 0);
        ::dup2(::open("/dev/null", O_WRONLY), 1);
        ::dup2(err[1], 2);
        std::vector<char*> argv{const_cast<char*>(program)};
        for (const std::string& arg : args)
            argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        ::execv(program, argv.data());
        ::_exit(127);
    }
    ::close(err[1]);
    char buffer[4096];
    for (ssize_t n; (n = ::read(err[0], buffer, sizeof buffer)) > 0;)
        run.err.append(buffer, static_cast<std::size_t>(n));
    ::close(err[0]);
    int status = 0;
    struct rusage usage {};
    ::wait4(pid, &status, 0, &usage);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.peakKiB = usage.ru_maxrss;
    return run;
}

} // namespace pelrin::testing
