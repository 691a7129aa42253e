// The launch information from the daemon is logged by its keys only: values
// such as account names or first-login parameters never reach the log.

#include "DelegateTestSupport.h"

namespace {

using platform::Value;

class LaunchInfoPrivacyTest : public DelegateTest {};

TEST_F(LaunchInfoPrivacyTest, AdditionalInfoValuesStayOutOfTheLog) {
    fake->uid = 248;
    const Value info = Value::dictionary({
        {"kFirstLoginContext", Value::dictionary({{"UpgradeType", "Major"}, {"Account", "ada@example.com"}})},
        {"kMiniDrummetLaunchReasonKey", 3},
        {"Owner", "Ada Lovelace"},
    });
    fake->daemon->drummetUser = {true, 2, 0, info, 501};
    ASSERT_NE(makeDelegate(), nullptr);

    EXPECT_TRUE(logged("Additional info: {Owner = <private>; kFirstLoginContext = <private>; "
                       "kMiniDrummetLaunchReasonKey = <private>;}"));
    for (const std::string& line : logLines()) {
        for (const char* value : {"ada@example.com", "Ada Lovelace", "Major"}) {
            EXPECT_EQ(line.find(value), std::string::npos) << line;
        }
    }
}

}  // namespace
