/*
 * Runs real programs through a subprocess runner and checks what comes back: exit status or
 * signal, the two output streams, and an error when the program cannot start. The runner takes a
 * path and an argument list as they stand, feeds the optional input, and must keep reading output
 * while it writes. The remaining tests cover what a child inherits, namely open descriptors and
 * ignored signals. They need a Unix system with /bin/sh and /proc.
 */
#include "platform/process/Subprocess.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

using platform::Error;
using platform::process::Subprocess;
using platform::process::SubprocessOptions;

// The shell is only ever the program under test here, given its script as an
// argument; the runner itself never goes through a shell.
std::optional<platform::process::SubprocessResult> sh(const std::string& script, SubprocessOptions options = {}) {
    return Subprocess::run("/bin/sh", {"-c", script}, options);
}

TEST(SubprocessTest, ReportsExitStatusAndKeepsTheStreamsApart) {
    struct Case {
        std::string script;
        int status;
        std::string out;
        std::string err;
    };
    // Covers output on both streams at once, text without a final newline, and 255, the largest
    // status a program can return.
    const Case cases[] = {
        {"exit 0", 0, "", ""},
        {"echo out; echo err >&2; exit 1", 1, "out\n", "err\n"},
        {"printf partial; exit 2", 2, "partial", ""},
        {"exit 255", 255, "", ""},
    };
    for (const Case& c : cases) {
        auto result = sh(c.script);
        ASSERT_TRUE(result) << c.script;
        EXPECT_EQ(result->exitStatus, c.status) << c.script;
        EXPECT_FALSE(result->terminatedBySignal);
        EXPECT_EQ(result->standardOutput, c.out) << c.script;
        EXPECT_EQ(result->standardError, c.err) << c.script;
    }
}

TEST(SubprocessTest, ArgumentsArePassedAsTheyStandWithoutAShell) {
    // Each argument means something to a shell: a command substitution, a separator, a space and a
    // wildcard. They must come out unchanged, joined by echo's single spaces.
    auto result = Subprocess::run("/bin/echo", {"$(id)", ";", "a b", "*"});
    ASSERT_TRUE(result);
    EXPECT_EQ(result->standardOutput, "$(id) ; a b *\n");
}

TEST(SubprocessTest, AProgramThatCannotStartIsReportedAsSuch) {
    Error error;
    // An empty result means that the program did not start, unlike a program that ran and returned
    // a failing status.
    EXPECT_FALSE(Subprocess::run("/nonexistent/program", {}, {}, &error));
    EXPECT_EQ(error.domain, Subprocess::kErrorDomain);
    EXPECT_EQ(error.code, ENOENT);
    EXPECT_EQ(error.localizedDescription(), "cannot start /nonexistent/program: No such file or directory");

    auto notExecutable = std::filesystem::temp_directory_path() / "arvenel-subprocess-not-executable";
    std::ofstream(notExecutable) << "#!/bin/sh\necho no\n";
    // Readable but without any execute bit, so starting it fails with EACCES, even for root.
    std::filesystem::permissions(notExecutable, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_FALSE(Subprocess::run(notExecutable, {}, {}, &error));
    EXPECT_EQ(error.code, EACCES);
    std::filesystem::remove(notExecutable);

    EXPECT_FALSE(Subprocess::run("", {}, {}, &error));
    EXPECT_EQ(error.code, EINVAL);
    // The length of 9 keeps the NUL and the five letters behind it in the string; the literal
    // alone would end at "cut".
    EXPECT_FALSE(Subprocess::run("/bin/echo", {std::string("cut\0short", 9)}, {}, &error));
    EXPECT_EQ(error.code, EINVAL) << "a NUL would silently shorten the argument";
    EXPECT_FALSE(Subprocess::run("bin/true", {}, {}, &error)) << "not searched for, not relative to PATH";
}

TEST(SubprocessTest, InputReachesTheProgramFollowedByEndOfFile) {
    SubprocessOptions options;
    // cat stops only at end of file, so this call would hang if the runner left the input open
    // after writing it.
    options.standardInput = "one\ntwo\n";
    auto result = Subprocess::run("/bin/cat", {}, options);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->standardOutput, "one\ntwo\n");

    auto none = Subprocess::run("/bin/cat", {});
    ASSERT_TRUE(none);
    EXPECT_EQ(none->standardOutput, "") << "without input the program sees end of file at once";
}

TEST(SubprocessTest, StreamsLargerThanAPipeDoNotDeadlock) {
    SubprocessOptions options;
    // 3 MiB is far more than a pipe holds. If the runner wrote all the input before reading, cat
    // would block on its full output and both sides would wait forever.
    options.standardInput = std::string(3 * 1024 * 1024, 'i');
    // cat echoes the input while the shell also fills its standard error.
    auto result = sh("cat; head -c 1000000 /dev/zero >&2", options);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->standardOutput, *options.standardInput);
    EXPECT_EQ(result->standardError.size(), 1000000u);
}

TEST(SubprocessTest, AProgramThatIgnoresItsInputDoesNotHurtUs) {
    SubprocessOptions options;
    // The input must be too large for the pipe, so that part of it is still unwritten when the
    // program exits and the write fails.
    options.standardInput = std::string(1024 * 1024, 'x');
    // SIGPIPE would end this test process if it reached it.
    auto result = Subprocess::run("/bin/true", {}, options);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->exitStatus, 0);
}

TEST(SubprocessTest, TerminationBySignalIsReported) {
    // $$ is the shell's own process id, so the shell ends itself by the signal and not by an exit.
    auto result = sh("kill -TERM $$");
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->terminatedBySignal);
    // After a signal, exitStatus holds the signal's number, so terminatedBySignal has to be
    // checked first to know what it means.
    EXPECT_EQ(result->exitStatus, SIGTERM);
}

TEST(SubprocessTest, OutputPastTheLimitIsDrainedAndMarked) {
    SubprocessOptions options;
    options.maxOutputBytes = 10;
    // Far more output than the limit of 10 bytes. The runner has to go on reading and discarding,
    // or the program would block on a full pipe.
    auto result = sh("head -c 200000 /dev/zero | tr '\\0' a; printf ok >&2", options);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->exitStatus, 0) << "the program ran to its end";
    EXPECT_EQ(result->standardOutput, std::string(10, 'a'));
    EXPECT_TRUE(result->outputTruncated);
    // The limit counts for each stream on its own: these two bytes stay below 10 although standard
    // output went past it.
    EXPECT_EQ(result->standardError, "ok");
    EXPECT_FALSE(result->errorTruncated);
}

TEST(SubprocessTest, TheChildGetsOnlyItsThreeStandardDescriptors) {
    int leaked = ::open("/dev/null", O_RDONLY);  // no close-on-exec
    ASSERT_GE(leaked, 0);
    // A fixed, high number is easy to find in the listing, and a descriptor made by dup2 stays
    // open across exec.
    ASSERT_EQ(::dup2(leaked, 57), 57);
    // Lists the shell's own descriptors, which shows what the runner passed on to the child.
    auto result = sh("ls /proc/$$/fd");
    ::close(57);
    ::close(leaked);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->standardOutput.find("57"), std::string::npos) << result->standardOutput;
}

TEST(SubprocessTest, TheChildHandlesSignalsByDefaultEvenWhenWeIgnoreThem) {
    // An ignored signal stays ignored across exec, so the runner has to restore the default action
    // in the child. The previous action is saved to be put back for later tests.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction previous {};
    ASSERT_EQ(::sigaction(SIGINT, &ignore, &previous), 0);
    // The exit 0 is reached only if the signal had no effect, in which case terminatedBySignal
    // would be false.
    auto result = sh("kill -INT $$; exit 0");
    ::sigaction(SIGINT, &previous, nullptr);
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->terminatedBySignal);
}

}  // namespace
