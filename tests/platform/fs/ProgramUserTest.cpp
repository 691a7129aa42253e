/*
 * Checks which uid `programUserID` answers: the one in ARVENEL_UID under a temporary root, if it
 * is a plain number that fits, and the real uid otherwise. The variable and the root belong to the
 * whole process, so both are put back after use.
 */
#include "platform/fs/ProgramUser.h"

#include "platform/fs/Root.h"
#include "support/TempRoot.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <unistd.h>

namespace {

class ProgramUserTest : public ::testing::Test {
protected:
    ~ProgramUserTest() override { ::unsetenv("ARVENEL_UID"); }
};

// A sandbox run may stand for another user; only a plain decimal uid counts.
TEST_F(ProgramUserTest, TheSandboxUidWhenItIsANumber) {
    testing_support::TempRoot root;
    struct Case {
        const char* value;
        std::optional<uid_t> uid;  // nothing: the real uid
    };
    // 4294967296 is 2^32, one past a 32-bit uid: cut down to that width it would become 0, which
    // is root.
    const Case cases[] = {
        {"248", 248u},       {"0", 0u},       {"501", 501u}, {"", std::nullopt},
        {"abc", std::nullopt}, {"248x", std::nullopt}, {"-1", std::nullopt}, {" 248", std::nullopt},
        {"99999999999999999999", std::nullopt}, {"4294967296", std::nullopt},
    };
    for (const auto& c : cases) {
        ::setenv("ARVENEL_UID", c.value, 1);
        EXPECT_EQ(platform::fs::programUserID(), c.uid.value_or(::getuid())) << "'" << c.value << "'";
    }
}

TEST_F(ProgramUserTest, ARealMachineIgnoresTheVariable) {
    testing_support::TempRoot root;
    platform::fs::setRoot("/");
    ::setenv("ARVENEL_UID", "248", 1);
    const uid_t uid = platform::fs::programUserID();
    // Restored before the check, while `root` is still alive.
    platform::fs::setRoot(root.path());
    EXPECT_EQ(uid, ::getuid());
}

}  // namespace
