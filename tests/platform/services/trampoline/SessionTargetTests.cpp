// Whom the trampoline may bind, from the setup session the daemon recorded,
// and making a sandbox root reachable for an agent.

#include "support/TempRoot.h"

#include "platform/directory/UserDatabase.h"
#include "platform/services/directory/ShadowFile.h"
#include "platform/foundation/PropertyList.h"
#include "platform/fs/Root.h"
#include "platform/services/trampoline/AgentRootAccess.h"
#include "platform/services/trampoline/SessionTarget.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace platform;
using platform::services::trampoline::AgentRootAccess;
using platform::services::trampoline::SessionTarget;

namespace {

// Checks whom the trampoline may bind and how a root is opened to an agent, all inside this
// process. session writes the setup record and addUsers commits local users; SessionTarget, the
// user database and AgentRootAccess take no path, so they work on the process-wide root, which
// must be the temporary one. Tests rewrite the record and ask again, so answers have to follow the
// file as it is now.
class SessionTargetTest : public ::testing::Test {
protected:
    void session(const Value& drummetUser) {
        root.write("/var/lib/arvenel/services/corvane.hxsystemadministration.plist",
                   plist::serialize(Value::dictionary({{"DrummetUser", drummetUser}})));
    }
    // A failed assertion leaves only this helper, not the calling test.
    void addUsers(std::vector<std::uint32_t> uids) {
        auto transaction = directory::UserDatabase::begin();
        ASSERT_NE(transaction, nullptr);
        for (std::uint32_t uid : uids) {
            directory::UserRecord record;
            record.shortName = "user" + std::to_string(uid);
            record.uid = uid;
            record.gid = 20;
            record.home = "/home/" + record.shortName;
            transaction->records().push_back(record);
        }
        ASSERT_TRUE(transaction->commit());
    }

    testing_support::TempRoot root;
};

TEST_F(SessionTargetTest, ThePerUserSessionNamesItsTarget) {
    session(Value::dictionary({{"PrimaryType", 1}, {"TargetUID", 502}}));
    EXPECT_EQ(SessionTarget::targetUID(), std::optional<std::uint32_t>(502));
    std::string why;
    EXPECT_TRUE(SessionTarget::mayBind(0, 502, &why)) << why;
    EXPECT_TRUE(SessionTarget::mayBind(SessionTarget::setupUID(), 502));
    EXPECT_TRUE(SessionTarget::mayBind(502, 502));
    // The target binds root as well: uid 0 may act for 502 but not for 501.
    EXPECT_FALSE(SessionTarget::mayBind(0, 501, &why));
    EXPECT_FALSE(SessionTarget::mayBind(503, 502, &why));
    EXPECT_NE(why.find("uid 503"), std::string::npos);
}

TEST_F(SessionTargetTest, ASessionBeforeAnyUserTargetsTheNewestLocalUser) {
    session(Value::dictionary({{"PrimaryType", 0}, {"SecondaryType", 0}}));
    EXPECT_EQ(SessionTarget::targetUID(), std::nullopt);
    // Added out of order on purpose: the last one added is 502, but the highest uid, 503, counts
    // as the newest.
    addUsers({501, 503, 502});
    EXPECT_EQ(SessionTarget::targetUID(), std::optional<std::uint32_t>(503));
}

TEST_F(SessionTargetTest, NoSessionOrAFailedOneTargetsNobody) {
    addUsers({501});
    EXPECT_EQ(SessionTarget::targetUID(), std::nullopt);
    // Success set to false outweighs a target that is otherwise complete and exists.
    session(Value::dictionary({{"Success", false}, {"PrimaryType", 1}, {"TargetUID", 501}}));
    EXPECT_EQ(SessionTarget::targetUID(), std::nullopt);
    // Without a TargetUID this kind of session targets nobody; it does not fall back to user 501.
    session(Value::dictionary({{"PrimaryType", 1}}));
    EXPECT_EQ(SessionTarget::targetUID(), std::nullopt);
    EXPECT_FALSE(SessionTarget::mayBind(0, 501));
}

TEST_F(SessionTargetTest, RootIsNeverATarget) {
    session(Value::dictionary({{"PrimaryType", 1}, {"TargetUID", 0}}));
    EXPECT_FALSE(SessionTarget::mayBind(0, 0));
}

TEST_F(SessionTargetTest, PreparingTheRootLetsTheAgentFindItsWayButNotWrite) {
    addUsers({501});
    std::filesystem::create_directories(root / "/home/user501");
    root.write("/var/lib/arvenel/services/corvane.hxuseragent.plist", plist::serialize(Value::dictionary()));
    ::chmod(root.path().c_str(), 0700);
    ::chmod((root / "/var/lib/arvenel/services/corvane.hxuseragent.plist").c_str(), 0600);
    Error error;
    ASSERT_TRUE(AgentRootAccess::prepare(501, &error)) << error.description();
    struct stat st {};
    ASSERT_EQ(::stat(root.path().c_str(), &st), 0);
    // From 0700 to 0705: others may list and pass through the folder, but gain no write
    // permission.
    EXPECT_EQ(st.st_mode & 07777, 0705u);
    ASSERT_EQ(::stat((root / "/var/lib/arvenel/services/corvane.hxuseragent.plist").c_str(), &st), 0);
    // From 0600 to 0604: others may read the file, not change it.
    EXPECT_EQ(st.st_mode & 0777, 0604u);
    // The verifiers stay root's.
    ASSERT_EQ(::stat(services::ShadowFile::path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0077, 0u);
}

TEST_F(SessionTargetTest, ARootInsideAPrivateFolderCannotBeMadeReachable) {
    std::filesystem::path inner = root.path() / "inner";
    std::filesystem::create_directories(inner);
    ::chmod(root.path().c_str(), 0700);
    // The private folder now lies above the root, so preparation is expected to fail with an error
    // that names the path.
    fs::setRoot(inner);
    addUsers({501});
    Error error;
    EXPECT_FALSE(AgentRootAccess::prepare(501, &error));
    EXPECT_NE(error.description().find(root.path().string()), std::string::npos) << error.description();
    // The root is shared by the whole process, so it is put back before anything else uses it.
    fs::setRoot(root.path());
}

}  // namespace
