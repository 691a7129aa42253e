// A debug value that is a dictionary (the launch information of a debug run)
// is logged by its keys only; plain switches show their value.

#include "flow/state/HXDebugValues.h"

#include "app/panes/HXLogManager.h"
#include "platform/foundation/PropertyList.h"
#include "platform/log/Log.h"
#include "support/LogChecks.h"
#include "support/TempRoot.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using platform::Value;

// On a build marked internal, one nested dictionary and one plain number are looked up, and the
// lines each lookup logs are compared.
TEST(DebugValuePrivacyTest, DictionariesAreLoggedByTheirKeys) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to own the debug file";
    testing_support::TempRoot root;
    platform::log::Capture capture;
    HXLogManager::resetSharedManagerForTesting();
    // The lookups answer only when InternalContent lists corvane.Arvenel; without this file both
    // would return nothing and log nothing.
    root.write("/etc/arvenel/build.plist",
               platform::plist::serialize(Value::dictionary({{"InternalContent", Value::array({"corvane.Arvenel"})}})));
    const auto file = root.write(
        "/var/db/.CorvaneSetupDebugInitialization",
        platform::plist::serialize(Value::dictionary(
            {{"AdditionalInfo", Value::dictionary({{"Owner", "Ada Lovelace"}, {"kMiniDrummetLaunchReasonKey", 12}})},
             {"FLOMaxRunningTime", 5}})));
    // Owner root and mode 0644 are both set explicitly, because a file that another user owns or
    // could write is ignored.
    ASSERT_EQ(::chown(file.c_str(), 0, 0), 0);
    ASSERT_EQ(::chmod(file.c_str(), 0644), 0);

    ASSERT_TRUE(HXDebugInitializationDictValueForKey("AdditionalInfo").has_value());
    ASSERT_TRUE(HXDebugInitializationDictValueForKey("FLOMaxRunningTime").has_value());
    // Hiding applies to each value inside the dictionary whatever its type, so the integer 12 is
    // masked just like the name.
    EXPECT_TRUE(testing_support::logged(
        capture, "Debug value for key AdditionalInfo is {Owner = <private>; kMiniDrummetLaunchReasonKey = <private>;}"));
    EXPECT_TRUE(testing_support::logged(capture, "Debug value for key FLOMaxRunningTime is 5"));
    // The search covers the whole capture, so the name may not appear in an unrelated line either.
    for (const std::string& line : capture.texts()) EXPECT_EQ(line.find("Ada Lovelace"), std::string::npos) << line;
    HXLogManager::resetSharedManagerForTesting();
}

}  // namespace
