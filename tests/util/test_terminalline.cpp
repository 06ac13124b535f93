// One answer read from a terminal: exactly one line is taken, what follows stays for the next read,
// and the answer's word is found without blanks or case.

#include "util/terminalline.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

namespace pelrin {
namespace {

TEST(TerminalLine, ReadsOneLineAndLeavesTheRest)
{
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const std::string typed = "  Yes \r\nsecond\nlast";
    ASSERT_EQ(::write(fds[1], typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
    ::close(fds[1]);
    std::string line;
    EXPECT_TRUE(ReadTerminalLine(fds[0], &line));
    EXPECT_EQ(line, "  Yes \r");
    EXPECT_EQ(AnswerWord(line), "yes");
    EXPECT_TRUE(ReadTerminalLine(fds[0], &line));
    EXPECT_EQ(line, "second");
    // The end of the input: what came before it, and false.
    EXPECT_FALSE(ReadTerminalLine(fds[0], &line));
    EXPECT_EQ(line, "last");
    EXPECT_FALSE(ReadTerminalLine(fds[0], &line));
    EXPECT_EQ(line, "");
    ::close(fds[0]);
}

TEST(TerminalLine, AnswerWordOfBlankLinesIsEmpty)
{
    EXPECT_EQ(AnswerWord(" \t\r"), "");
    EXPECT_EQ(AnswerWord("P"), "p");
}

} // namespace
} // namespace pelrin
