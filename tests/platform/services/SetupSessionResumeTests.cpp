// The setup types the daemon answers while a resume record is under the
// root: the resumed types for the record's reason, the record's migration
// mode in the additional information, the rest of the answer kept.

#include "support/TempRoot.h"

#include "platform/foundation/PropertyList.h"
#include "platform/services/sysadmin/SetupSession.h"
#include "platform/services/sysadmin/SysadminFiles.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using namespace platform;
using namespace platform::services::sysadmin;

namespace {

constexpr const char* kAnswers = "/var/lib/arvenel/services/corvane.hxsystemadministration.plist";
constexpr const char* kResume = "/.resolve/33/var/db/.CorvaneSetupResume";

// A first-boot answer for uid 501 with one entry of additional information.
void writeFirstBootAnswer(const testing_support::TempRoot& root) {
    Value session = Value::dictionary({{"Success", true}, {"PrimaryType", 0}, {"SecondaryType", 0},
                                       {"TargetUID", 501},
                                       {"AdditionalInfo", Value::dictionary({{"kFirstLoginContext", "x"}})}});
    root.write(kAnswers, plist::serialize(Value::dictionary({{"DrummetUser", session}})));
}

void writeResume(const testing_support::TempRoot& root, const std::string& reason, std::optional<int> mode) {
    Value record = Value::dictionary({{"reason", reason}, {"OriginatingApp", "Arvenel"}});
    if (mode) record["MigrationMode"] = static_cast<std::int64_t>(*mode);
    root.write(kResume, plist::serialize(record));
}

TEST(SetupSessionResume, TheRecordsReasonChoosesTheResumedTypes) {
    struct Case {
        const char* reason;
        std::uint64_t secondary;  // 0: the description's first-boot answer
    };
    for (const Case& c : {Case{"MigrationCompleted", 2}, Case{"SystemUpdated", 4}, Case{"SystemForceUpdated", 5},
                          Case{"Migrated", 0}}) {
        SCOPED_TRACE(c.reason);
        testing_support::TempRoot root;
        writeFirstBootAnswer(root);
        writeResume(root, c.reason, 3);
        SysadminState state;
        auto types = SetupSession::recordedTypes(state);
        EXPECT_TRUE(types.success);
        EXPECT_EQ(types.primaryType, 0u);
        EXPECT_EQ(types.secondaryType, c.secondary);
        EXPECT_EQ(types.targetUID, 501u);
        ASSERT_NE(types.additionalInfo.find("kFirstLoginContext"), nullptr);
        const Value* mode = types.additionalInfo.find("kHXResumeDrummetMigrationModeKey");
        if (c.secondary == 0) {
            EXPECT_EQ(mode, nullptr);
        } else {
            ASSERT_NE(mode, nullptr);
            EXPECT_EQ(mode->integerValue(), 3);
        }
    }
}

TEST(SetupSessionResume, TheAnswerFollowsTheRecordComingAndGoing) {
    testing_support::TempRoot root;
    writeFirstBootAnswer(root);
    SysadminState state;
    EXPECT_EQ(SetupSession::recordedTypes(state).secondaryType, 0u);

    // Without a migration mode the resumed answer carries none; without any
    // answer of the description it still resumes, for nobody in particular.
    writeResume(root, "MigrationCompleted", std::nullopt);
    auto resumed = SetupSession::recordedTypes(state);
    EXPECT_EQ(resumed.secondaryType, 2u);
    EXPECT_EQ(resumed.additionalInfo.find("kHXResumeDrummetMigrationModeKey"), nullptr);
    root.write(kAnswers, plist::serialize(Value::dictionary()));
    resumed = SetupSession::recordedTypes(state);
    EXPECT_TRUE(resumed.success);
    EXPECT_EQ(resumed.secondaryType, 2u);
    EXPECT_EQ(resumed.targetUID, 0u);

    // Once the application removes the record, the answer is the description's again.
    writeFirstBootAnswer(root);
    std::filesystem::remove(root / kResume);
    EXPECT_EQ(SetupSession::recordedTypes(state).secondaryType, 0u);
}

}  // namespace
