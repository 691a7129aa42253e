/*
 * Checks that a feature flag is on only when the property list at /etc/arvenel/features.plist
 * holds a true boolean for it under the right domain. Each test writes that file below a temporary
 * root, or leaves it out, and then asks FeatureFlags::isEnabled. Whatever cannot be read as such a
 * boolean, from a missing file to a wrong type, counts as off.
 */
#include "platform/features/FeatureFlags.h"

#include "platform/foundation/PropertyList.h"
#include "support/TempRoot.h"

#include <gtest/gtest.h>

namespace {

using platform::FeatureFlags;
using platform::Value;

class FeatureFlagsTest : public ::testing::Test {
protected:
    // Replaces the whole file, so a second call in one test drops the flags of the first.
    void writeFlags(const Value& v) { root.write("/etc/arvenel/features.plist", platform::plist::serialize(v)); }
    // googletest builds a new fixture for each test, so no test sees the flags of another.
    // MissingFileDisablesEverything relies on this.
    testing_support::TempRoot root;
};

TEST_F(FeatureFlagsTest, MissingFileDisablesEverything) {
    EXPECT_FALSE(FeatureFlags::isEnabled("Arvenel", "dravik_by_default"));
}

TEST_F(FeatureFlagsTest, OnlyATrueBooleanEnables) {
    // The outer keys are domains and the inner keys flags. "NotADomain" maps straight to true,
    // which must not switch on flags asked for beneath it.
    writeFlags(Value::dictionary({
        {"Arvenel", Value::dictionary({{"dravik_by_default", true},
                                       {"force_mdm_enroll", false},
                                       {"mdm_migration", 1},
                                       {"force_mdm_su", "true"}})},
        {"Other", Value::dictionary({{"shared_flag", true}})},
        {"NotADomain", true},
    }));
    struct Case {
        const char* domain;
        const char* flag;
        bool enabled;
    };
    const Case cases[] = {
        {"Arvenel", "dravik_by_default", true},
        {"Arvenel", "force_mdm_enroll", false},
        {"Arvenel", "mdm_migration", false},  // a number is not a boolean
        {"Arvenel", "force_mdm_su", false},   // nor is a string
        {"Arvenel", "unknown", false},
        {"Arvenel", "shared_flag", false},    // flags belong to their domain
        {"Other", "shared_flag", true},
        {"NotADomain", "anything", false},
        {"Missing", "dravik_by_default", false},
    };
    for (const auto& c : cases) {
        // Names the failing pair, for example Arvenel/mdm_migration, since all rows share one
        // expectation.
        SCOPED_TRACE(std::string(c.domain) + "/" + c.flag);
        EXPECT_EQ(FeatureFlags::isEnabled(c.domain, c.flag), c.enabled);
    }
}

TEST_F(FeatureFlagsTest, SwitchingAFlagShowsAtTheNextQuestion) {
    writeFlags(Value::dictionary({{"Arvenel", Value::dictionary({{"dravik_by_default", false}})}}));
    EXPECT_FALSE(FeatureFlags::isEnabled("Arvenel", "dravik_by_default"));
    // The file changes between two questions in the same process, so an answer remembered from the
    // first one would fail here.
    writeFlags(Value::dictionary({{"Arvenel", Value::dictionary({{"dravik_by_default", true}})}}));
    EXPECT_TRUE(FeatureFlags::isEnabled("Arvenel", "dravik_by_default"));
}

TEST_F(FeatureFlagsTest, CorruptFileDisablesEverything) {
    // The text stops inside the dictionary, so it does not parse, and the domain name it already
    // contains must not matter.
    root.write("/etc/arvenel/features.plist", "<plist><dict><key>Arvenel</key>");
    EXPECT_FALSE(FeatureFlags::isEnabled("Arvenel", "dravik_by_default"));
}

}  // namespace
