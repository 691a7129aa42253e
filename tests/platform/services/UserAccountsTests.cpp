// Creating users: validation, the password policy, and a creation that fails
// half-way leaving nothing behind.

#include "support/TempRoot.h"

#include "platform/directory/UserDatabase.h"
#include "platform/services/sysadmin/UserAccounts.h"

#include <gtest/gtest.h>

#include <tuple>

using namespace platform;
using namespace platform::services::sysadmin;
using platform::directory::UserDatabase;
using platform::ipc::SecretDictionary;

namespace {

SecretDictionary info(Dictionary values, const char* password = "pw") {
    SecretDictionary dictionary(std::move(values));
    if (password)
        dictionary.setSecret("kPassword", Secret(password));
    return dictionary;
}

TEST(UserAccounts, AFailedStoreLeavesNoRecordAndNoHome) {
    testing_support::TempRoot root;
    UserAccounts failing([](UserDatabase::Transaction&, Error* error) {
        if (error)
            *error = Error("test", 1);
        return false;
    });
    std::string why;
    EXPECT_EQ(failing.createUser(info({{"kUserName", Value("ada")}}), false, &why), 0u);
    EXPECT_NE(why.find("cannot be stored"), std::string::npos) << why;
    EXPECT_FALSE(root.exists("/home/ada"));
    EXPECT_TRUE(UserDatabase::users()->empty());

    // A later creation works and gets the first uid.
    UserAccounts accounts;
    EXPECT_EQ(accounts.createUser(info({{"kUserName", Value("ada")}})), 501u);
    EXPECT_TRUE(root.exists("/home/ada"));
}

TEST(UserAccounts, UsersAreCreatedAllOrNone) {
    testing_support::TempRoot root;
    UserAccounts accounts;
    auto [ok, admin] = accounts.createUsers({info({{"kUserName", Value("one")}, {"kAdministrator", Value(true)}}),
                                             info({{"kUserName", Value("two")}})});
    EXPECT_TRUE(ok);
    EXPECT_TRUE(admin);
    // The second has a name that exists: the first of this call is undone.
    auto [failed, adminCreated] =
        accounts.createUsers({info({{"kUserName", Value("three")}}), info({{"kUserName", Value("one")}})});
    EXPECT_FALSE(failed);
    EXPECT_FALSE(adminCreated);
    EXPECT_FALSE(UserDatabase::userWithShortName("three"));
    EXPECT_FALSE(root.exists("/home/three"));
    EXPECT_EQ(UserDatabase::users()->size(), 2u);
}

TEST(UserAccounts, InvalidDictionariesCreateNothing) {
    testing_support::TempRoot root;
    UserAccounts accounts;
    const std::vector<std::pair<const char*, SecretDictionary>> cases = {
        {"no short name", info({{"kUserFullName", Value("Ada")}})},
        {"path in the name", info({{"kUserName", Value("../../etc")}})},
        {"leading dot", info({{"kUserName", Value(".ada")}})},
        {"name not text", info({{"kUserName", Value(42)}})},
        {"control character in the full name", info({{"kUserName", Value("ada")}, {"kUserFullName", Value("A\nB")}})},
        {"picture not data", info({{"kUserName", Value("ada")}, {"kUserPictureData", Value("jpeg")}})},
        {"huge hint", info({{"kUserName", Value("ada")}, {"kHint", Value(std::string(5000, 'h'))}})},
        {"root", info({{"kUserName", Value("root")}})},
    };
    for (const auto& [what, dictionary] : cases)
        EXPECT_EQ(accounts.createUser(dictionary), 0u) << what;
    EXPECT_TRUE(UserDatabase::users()->empty());
    EXPECT_FALSE(root.exists("/home"));
}

TEST(UserAccounts, ThePasswordPolicyIsEnforcedAndRestored) {
    testing_support::TempRoot root;
    UserAccounts accounts;
    EXPECT_TRUE(accounts.passwordPolicy().empty());
    EXPECT_EQ(accounts.createUser(info({{"kUserName", Value("empty")}}, "")), 501u);  // default: empty allowed

    ASSERT_TRUE(accounts.setPasswordPolicyKind(1));
    EXPECT_EQ(accounts.passwordPolicy().at("minChars"), Value(1));
    EXPECT_EQ(accounts.createUser(info({{"kUserName", Value("blank")}}, "")), 0u);
    EXPECT_EQ(accounts.createUser(info({{"kUserName", Value("nopass")}}, nullptr)), 0u);

    ASSERT_TRUE(accounts.setPasswordPolicy(Value::dictionary({{"minChars", 8}})));
    EXPECT_EQ(accounts.createUser(info({{"kUserName", Value("short")}}, "1234567")), 0u);
    EXPECT_EQ(accounts.createUser(info({{"kUserName", Value("long")}}, "12345678")), 502u);
    EXPECT_FALSE(accounts.setPasswordPolicy(Value::dictionary({{"minChars", "eight"}})));
    EXPECT_FALSE(accounts.setPasswordPolicyKind(7));
    ASSERT_TRUE(accounts.setPasswordPolicyKind(0));
    EXPECT_TRUE(accounts.passwordPolicy().empty());
}

TEST(UserAccounts, TheFastUserSwitchNeedsTheRightPasswordOfAUser) {
    testing_support::TempRoot root;
    UserAccounts accounts;
    ASSERT_EQ(accounts.createUser(info({{"kUserName", Value("ada")}}, "secret")), 501u);
    EXPECT_TRUE(accounts.verifyPassword(501, Secret("secret")));
    EXPECT_FALSE(accounts.verifyPassword(501, Secret("Secret")));
    EXPECT_FALSE(accounts.verifyPassword(502, Secret("secret")));
}

TEST(UserAccounts, AUserIsCreatedOnlyWithATextPasswordAndAnEmptyOneLocksTheAccount) {
    testing_support::TempRoot root;
    UserAccounts accounts;
    SecretDictionary numeric({{"kUserName", Value("numeric")}, {"kPassword", Value(1234)}});
    const std::vector<std::tuple<const char*, SecretDictionary, const char*>> refused = {
        {"no password", info({{"kUserName", Value("nopass")}}, nullptr), "no password was given"},
        {"a number", numeric, "the password is not text"},
        {"data", SecretDictionary({{"kUserName", Value("data")}, {"kPassword", Value(Data{'p', 'w'})}}),
         "the password is not text"},
    };
    for (const auto& [what, dictionary, reason] : refused) {
        std::string why;
        EXPECT_EQ(accounts.createUser(dictionary, false, &why), 0u) << what;
        EXPECT_EQ(why, reason) << what;
    }
    EXPECT_TRUE(UserDatabase::users()->empty());

    // The default policy allows an empty password: the account is made, locked.
    ASSERT_EQ(accounts.createUser(info({{"kUserName", Value("locked")}}, "")), 501u);
    EXPECT_TRUE(UserDatabase::userWithUID(501)->passwordVerifier.empty());
    for (const char* guess : {"", " ", "locked"})
        EXPECT_FALSE(accounts.verifyPassword(501, Secret(guess))) << '"' << guess << '"';
}

TEST(UserAccounts, TheInstallerAdministratorAndItsRecordAreRemoved) {
    testing_support::TempRoot root;
    UserAccounts accounts;
    ASSERT_EQ(accounts.createUser(info({{"kUserName", Value("installer")}}), true), 501u);
    EXPECT_TRUE(UserDatabase::userWithShortName("installer")->administrator);
    root.write("/.resolve/33/var/db/.CorvaneSetupAdmin.plist",
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict><key>ShortName</key>"
               "<string>installer</string></dict></plist>\n");
    EXPECT_TRUE(accounts.removeInstallUser());
    EXPECT_FALSE(UserDatabase::userWithShortName("installer"));
    EXPECT_FALSE(root.exists("/home/installer"));
    EXPECT_FALSE(root.exists("/.resolve/33/var/db/.CorvaneSetupAdmin.plist"));
}

}  // namespace
