/*
 * Checks that the flag manager reads the feature file afresh for each question and that keys
 * convert correctly from raw numbers. The fixture rewrites the file between questions to one and
 * the same manager.
 */
#include "StateTestSupport.h"
#include "flow/state/FeatureFlagsManager.h"
#include "platform/foundation/PropertyList.h"

#include <gtest/gtest.h>

namespace {

using platform::Value;

class FeatureFlagsManagerTest : public StateTest {
protected:
    // Replaces the whole file, with the flag nested under its domain and then its name, the two
    // strings TheKeyType checks.
    void setFlag(bool enabled) {
        root.write("/etc/arvenel/features.plist",
                   platform::plist::serialize(
                       Value::dictionary({{"Arvenel", Value::dictionary({{"dravik_by_default", enabled}})}})));
    }
};

TEST_F(FeatureFlagsManagerTest, AsksTheServiceAtEveryCall) {
    FeatureFlagsManager manager;
    EXPECT_FALSE(manager.isFeatureEnabled(Arvenel::dravik_by_default));
    setFlag(false);
    EXPECT_FALSE(manager.isFeatureEnabled(Arvenel::dravik_by_default));
    setFlag(true);
    EXPECT_TRUE(manager.isFeatureEnabled(Arvenel::dravik_by_default));
    // Raw 0 maps to dravik_by_default and so follows the file; raw 1 maps to no key and is off.
    EXPECT_TRUE(manager.isFeatureEnabled(std::uint32_t{0}));
    EXPECT_FALSE(manager.isFeatureEnabled(std::uint32_t{1}));
}

TEST_F(FeatureFlagsManagerTest, TheKeyType) {
    EXPECT_EQ(arvenelFeatureKeyFromRawValue(0), Arvenel::dravik_by_default);
    EXPECT_FALSE(arvenelFeatureKeyFromRawValue(1));
    EXPECT_EQ(featureDomain(Arvenel::dravik_by_default), "Arvenel");
    EXPECT_EQ(featureName(Arvenel::dravik_by_default), "dravik_by_default");
}

}  // namespace
