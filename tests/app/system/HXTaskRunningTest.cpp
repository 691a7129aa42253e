/*
 * Runs short shell scripts and small programs through HXTaskRunning and checks the results
 * together: the optional output, the exit status written through a pointer, and the captured log.
 * An empty optional means there is no usable output, which differs from the empty string of a
 * program that printed nothing.
 */
#include "app/system/HXTaskRunning.h"

#include "platform/log/Log.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace {

// The shell is only the program under test here; the runner starts programs
// directly.
const std::string kShell = "/bin/sh";

class HXTaskRunningTest : public ::testing::Test {
protected:
    std::optional<std::string> run(const std::string& script, std::int32_t* status,
                                   const std::optional<std::string>& input = std::nullopt) {
        return HXTaskRunning::getOutputForLaunchedTaskWithPath(kShell, {"-c", script}, input, status);
    }

    platform::log::Capture log;
    std::int32_t status = -77;  // untouched marker
};

TEST_F(HXTaskRunningTest, OutcomesByExitStatusAndErrorOutput) {
    struct Case {
        std::string script;
        std::optional<std::string> output;
        std::int32_t status;
    };
    // Output is withheld in two cases: a nonzero status together with error output, or bytes that
    // are not UTF-8. In the fourth row "out\n" is dropped although it was printed. The fifth row
    // still reports status 0, so the status alone does not tell whether there is output.
    const Case cases[] = {
        {"echo out", "out\n", 0},
        {"echo out; echo warning >&2", "out\n", 0},  // status 0: error output does not matter
        {"printf partial; exit 2", "partial", 2},      // no error output: not a failure
        {"echo out; printf bad >&2; exit 1", std::nullopt, 1},
        {"printf '\\377'", std::nullopt, 0},  // not UTF-8
        {"printf 'gr\\303\\274n'", "gr\xc3\xbcn", 0},
    };
    for (const Case& c : cases) {
        // Reset for each row, so a status left by the row before cannot pass for this one's.
        status = -77;
        EXPECT_EQ(run(c.script, &status), c.output) << c.script;
        EXPECT_EQ(status, c.status) << c.script;
    }
}

TEST_F(HXTaskRunningTest, AFailureWithErrorOutputIsLoggedWithPathArgumentsAndTheError) {
    EXPECT_EQ(run("printf bad >&2; exit 1", &status), std::nullopt);
    EXPECT_EQ(status, 1);
    // The argument with spaces is quoted in the logged list, while -c stands bare.
    EXPECT_EQ(log.texts(), (std::vector<std::string>{"Error running /bin/sh (\n    -c,\n    \"printf bad >&2; exit 1\"\n): bad"}));
}

TEST_F(HXTaskRunningTest, AProgramThatCannotStartAnswersNothingAndLeavesTheStatus) {
    EXPECT_EQ(HXTaskRunning::getOutputForLaunchedTaskWithPath("/nonexistent", {}, &status), std::nullopt);
    EXPECT_EQ(status, -77);
    EXPECT_EQ(log.texts(), (std::vector<std::string>{
                               "/nonexistent raised an exception : cannot start /nonexistent: No such file or directory."}));
}

TEST_F(HXTaskRunningTest, StandardInputReachesTheProgramFollowedByEndOfFile) {
    EXPECT_EQ(HXTaskRunning::getOutputForLaunchedTaskWithPath("/bin/cat", {}, std::string("piped\n"), &status),
              "piped\n");
    EXPECT_EQ(status, 0);
    EXPECT_EQ(HXTaskRunning::getOutputForLaunchedTaskWithPath("/bin/true", {}), "");
}

// A pipe holds far less than a million bytes, so the runner has to read while the program is still
// running. If it waited for the exit first, the program would block on a full pipe and neither
// side would go on.
TEST_F(HXTaskRunningTest, TheCompleteOutputIsAnsweredWhenLargerThanAPipe) {
    auto output = run("head -c 1000000 /dev/zero | tr '\\0' a", &status);
    ASSERT_TRUE(output);
    EXPECT_EQ(*output, std::string(1000000, 'a'));
}

}  // namespace
