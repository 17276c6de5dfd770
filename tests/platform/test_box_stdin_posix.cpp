// The POSIX message box without a responder: the answer is read from
// standard input, each in a child process whose standard input is a pipe.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "platform/platform.h"

namespace {

// The box's answer when `input` is all the child's standard input holds.
int answerFor(unsigned type, const std::string &input)
{
    int in[2];
    if (pipe(in) != 0)
        return -1;
    const pid_t child = fork();
    if (child == 0) {
        close(in[1]);
        dup2(in[0], STDIN_FILENO);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDERR_FILENO);
        _exit(platMessageBox("text", "caption", type | kPlatMbTaskModal | kPlatMbIconError));
    }
    close(in[0]);
    if (!input.empty() && write(in[1], input.data(), input.size()) != static_cast<ssize_t>(input.size()))
        return -1;
    close(in[1]);
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

TEST(BoxFromStandardInput, AnswersByFirstLetterAndEndOfInputTakesTheFirstButton)
{
    struct Case {
        unsigned type;
        const char *input;
        int answer;
    };
    const Case cases[] = {
        {kPlatMbYesNo, "y\n", kPlatIdYes},      {kPlatMbYesNo, "n\n", kPlatIdNo},
        {kPlatMbYesNo, "No\n", kPlatIdNo},      {kPlatMbYesNo, "", kPlatIdYes},
        {kPlatMbYesNo, "x\n", kPlatIdYes},      {kPlatMbOkCancel, "o\n", kPlatIdOk},
        {kPlatMbOkCancel, "c\n", kPlatIdCancel}, {kPlatMbOkCancel, "C", kPlatIdCancel},
        {kPlatMbOkCancel, "", kPlatIdOk},       {kPlatMbOk, "c\n", kPlatIdOk},
        {kPlatMbOk, "", kPlatIdOk},
    };
    for (const Case &c : cases)
        EXPECT_EQ(answerFor(c.type, c.input), c.answer) << "type " << c.type << ", input \"" << c.input << "\"";
}

} // namespace
