// The daemon records, for the session's target user, that the local password
// may be reset through the cloud account of the user's own account store
// (its identifier only), and refuses without a target user or an account.

#include "support/TempRoot.h"

#include "platform/directory/UserDatabase.h"
#include "platform/foundation/PropertyList.h"
#include "platform/services/sysadmin/CloudPasswordReset.h"
#include "platform/services/sysadmin/SetupSession.h"
#include "platform/services/sysadmin/SysadminFiles.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace platform;
using namespace platform::services::sysadmin;

namespace {

// Runs CloudPasswordReset against a temporary root that holds one directory user, ada with uid
// 501, and an account store in her home. setUp takes a uid and leaves its result in SysadminState,
// which the tests read back under kStateKey. The directory user is committed before each test body
// runs, while the store is left to the test, since its absence is one of the cases.
class CloudPasswordResetTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto transaction = directory::UserDatabase::begin();
        ASSERT_NE(transaction, nullptr);
        directory::UserRecord record;
        record.shortName = "ada";
        record.fullName = "Ada";
        record.uid = 501;
        record.gid = 20;
        record.uuid = "6F1C9B0E-3A0B-4C53-9C51-2B1D5C0D9A12";
        record.home = "/home/ada";
        record.shell = "/bin/sh";
        transaction->records().push_back(record);
        ASSERT_TRUE(transaction->commit());
    }
    // Takes the bare list and wraps it under Accounts, so an empty array stands for a store that
    // exists but holds no account.
    void store(const Value& accounts) {
        root.write("/home/ada/.config/arvenel/accounts.plist",
                   plist::serialize(Value::dictionary({{"Accounts", accounts}})));
    }

    // Members are built in order, so the temporary root exists before state is constructed and
    // goes only after it.
    testing_support::TempRoot root;
    SysadminState state;
};

TEST_F(CloudPasswordResetTest, TheSignedInAccountsIdentifierIsRecordedForTheTargetUser) {
    store(Value::array({Value::dictionary({{"AccountName", Value("ada@cloud.example")}, {"AccountID", Value("001234.ada")}})}));
    EXPECT_TRUE(CloudPasswordReset(state).setUp(501));
    auto recorded = state.value(CloudPasswordReset::kStateKey);
    ASSERT_TRUE(recorded);
    // Comparing the whole dictionary also shows that the account name was left out of the record.
    EXPECT_EQ(*recorded, Value::dictionary({{"UID", Value(std::int64_t{501})}, {"AccountID", Value("001234.ada")}}));
}

TEST_F(CloudPasswordResetTest, WithoutATargetUserOrASignedInAccountNothingIsRecorded) {
    struct Case {
        const char* name;
        std::uint32_t uid;
        std::optional<Value> accounts;  // none: no store
    } cases[] = {
        {"no target user", 0, Value::array({Value::dictionary({{"AccountID", Value("x")}})})},
        {"the no-user uid", SetupSession::kNoUID, Value::array({Value::dictionary({{"AccountID", Value("x")}})})},
        {"a user the directory does not know", 777, Value::array({Value::dictionary({{"AccountID", Value("x")}})})},
        {"no account store", 501, std::nullopt},
        {"no account in the store", 501, Value::array()},
        {"an account without identifier", 501, Value::array({Value::dictionary({{"AccountName", Value("a@b.c")}})})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what the case before stored, so that nullopt really means no file; remove only
        // returns false when there is nothing there.
        std::filesystem::remove(root / "/home/ada/.config/arvenel/accounts.plist");
        if (c.accounts) store(*c.accounts);
        EXPECT_FALSE(CloudPasswordReset(state).setUp(c.uid));
        // The cases share one state, so a record made by one of them would show up in those after
        // it as well.
        EXPECT_FALSE(state.value(CloudPasswordReset::kStateKey));
    }
}

TEST_F(CloudPasswordResetTest, AStoreThatIsALinkIsNotFollowed) {
    // The link's target is a well-formed store with an identifier, so its content gives no reason
    // to refuse.
    root.write("/elsewhere/accounts.plist",
               plist::serialize(Value::dictionary(
                   {{"Accounts", Value::array({Value::dictionary({{"AccountID", Value("someone-else")}})})}})));
    std::filesystem::create_directories(root / "/home/ada/.config/arvenel");
    std::filesystem::create_symlink(root / "/elsewhere/accounts.plist", root / "/home/ada/.config/arvenel/accounts.plist");
    EXPECT_FALSE(CloudPasswordReset(state).setUp(501));
}

}  // namespace
