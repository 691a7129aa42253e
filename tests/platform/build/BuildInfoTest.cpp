/*
 * Checks the answers BuildInfo gives from two property lists under a temporary root: one decides
 * whether a program may show internal content, the other fills the system version record. Tests
 * write a Value through the fixture's helpers, or raw text for a damaged file, and then ask
 * BuildInfo's static functions. The file is the only link between the two steps, so a test must
 * write before it asks. A file that is missing, cut short or of the wrong shape gives "no" or an
 * empty optional.
 */
#include "platform/build/BuildInfo.h"

#include "platform/foundation/PropertyList.h"
#include "support/TempRoot.h"

#include <gtest/gtest.h>

namespace {

using platform::BuildInfo;
using platform::Value;

class BuildInfoTest : public ::testing::Test {
protected:
    void writeBuild(const Value& v) { root.write("/etc/arvenel/build.plist", platform::plist::serialize(v)); }
    void writeVersion(const Value& v) {
        root.write("/etc/arvenel/system-version.plist", platform::plist::serialize(v));
    }
    // GoogleTest builds a new fixture for each test, so files written by one test are gone in the
    // next.
    testing_support::TempRoot root;
};

TEST_F(BuildInfoTest, MissingFileIsACustomerBuild) {
    EXPECT_FALSE(BuildInfo::hasInternalContent("corvane.Arvenel"));
    EXPECT_FALSE(BuildInfo::systemVersion().has_value());
}

TEST_F(BuildInfoTest, InternalContentByKind) {
    struct Case {
        const char* what;
        Value build;
        bool forProgram;  // "corvane.Arvenel"
        bool forOther;    // "corvane.Other"
    };
    // Only the boolean true, or an array naming the program, grants internal content. With the
    // two-entry array, "corvane.Arvenel" is listed and gets true, while "corvane.Other" gets
    // false.
    const Case cases[] = {
        {"true covers every program", Value::dictionary({{"InternalContent", true}}), true, true},
        {"false", Value::dictionary({{"InternalContent", false}}), false, false},
        {"listed identifiers only",
         Value::dictionary({{"InternalContent", Value::array({"corvane.Arvenel", "corvane.Tools"})}}), true, false},
        {"empty list", Value::dictionary({{"InternalContent", Value::array()}}), false, false},
        {"a string is not a switch", Value::dictionary({{"InternalContent", "YES"}}), false, false},
        {"a number is not a switch", Value::dictionary({{"InternalContent", 1}}), false, false},
        {"no key", Value::dictionary({{"Other", true}}), false, false},
        {"not a dictionary", Value::array({"corvane.Arvenel"}), false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // All rows overwrite the same file under one root, so an answer remembered from the "true"
        // row would fail the "false" row after it.
        writeBuild(c.build);
        EXPECT_EQ(BuildInfo::hasInternalContent("corvane.Arvenel"), c.forProgram);
        EXPECT_EQ(BuildInfo::hasInternalContent("corvane.Other"), c.forOther);
    }
}

TEST_F(BuildInfoTest, CorruptFileIsACustomerBuild) {
    // The text breaks off inside the tag after the key, so a half-read value must not count as
    // true.
    root.write("/etc/arvenel/build.plist", "<?xml version=\"1.0\"?><plist><dict><key>InternalContent</key><tr");
    EXPECT_FALSE(BuildInfo::hasInternalContent("corvane.Arvenel"));
}

TEST_F(BuildInfoTest, ChangesShowAtTheNextQuestion) {
    EXPECT_FALSE(BuildInfo::hasInternalContent("corvane.Arvenel"));
    writeBuild(Value::dictionary({{"InternalContent", true}}));
    EXPECT_TRUE(BuildInfo::hasInternalContent("corvane.Arvenel"));
}

TEST_F(BuildInfoTest, SystemVersionRecord) {
    writeVersion(Value::dictionary({{"ProductName", "Arvenel OS"},
                                    {"ProductVersion", "15.0.1"},
                                    {"ProductBuildVersion", "24A335"},
                                    {"ProductCopyright", "2026"}}));
    auto version = BuildInfo::systemVersion();
    ASSERT_TRUE(version.has_value());
    EXPECT_EQ(version->productName, "Arvenel OS");
    EXPECT_EQ(version->productVersion, "15.0.1");
    EXPECT_EQ(version->productBuildVersion, "24A335");
    // Keys without a field of their own stay reachable through entries, as Values and not as plain
    // strings.
    EXPECT_EQ(version->entries.at("ProductCopyright"), Value("2026"));
}

TEST_F(BuildInfoTest, SystemVersionWithMissingOrMistypedEntries) {
    writeVersion(Value::dictionary({{"ProductVersion", 15}}));
    auto version = BuildInfo::systemVersion();
    ASSERT_TRUE(version.has_value());
    EXPECT_EQ(version->productName, "");
    EXPECT_EQ(version->productVersion, "");  // a number is not a version text
    EXPECT_EQ(version->productBuildVersion, "");

    // With an array at the top there is no record at all, unlike the dictionary above, whose
    // unusable entries only become empty texts.
    writeVersion(Value::array({"15.0"}));
    EXPECT_FALSE(BuildInfo::systemVersion().has_value());
}

}  // namespace
