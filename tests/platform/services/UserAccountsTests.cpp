// Creating users: validation, the password policy, and a creation that fails
// half-way leaving nothing behind.

#include "support/TempRoot.h"

#include "platform/directory/UserDatabase.h"
#include "platform/log/Log.h"
#include "platform/services/sysadmin/CreationJournal.h"
#include "platform/services/sysadmin/UserAccounts.h"

#include <algorithm>
#include <filesystem>
#include <functional>

#include <gtest/gtest.h>

#include <tuple>

using namespace platform;
using namespace platform::services::sysadmin;
using platform::directory::UserDatabase;
using platform::ipc::SecretDictionary;

namespace {

// Builds what createUser takes. The password goes in as a secret, apart from the plain values. A
// null `password` leaves kPassword out altogether, while "" sets an empty one, and the tests below
// rely on the difference: the first is refused for want of a password, the second can make an
// account.
SecretDictionary info(Dictionary values, const char* password = "pw") {
    SecretDictionary dictionary(std::move(values));
    if (password)
        dictionary.setSecret("kPassword", Secret(password));
    return dictionary;
}

TEST(UserAccounts, AFailedStoreLeavesNoRecordAndNoHome) {
    testing_support::TempRoot root;
    // The function given here stands where the commit would be. It answers false and never commits
    // the transaction, so this is a creation that gets through its checks and fails at the store.
    UserAccounts failing([](UserDatabase::Transaction&, Error* error) {
        if (error)
            *error = Error("test", 1);
        return false;
    });
    std::string why;
    // createUser answers 0 for every refusal or failure, and the new uid otherwise.
    EXPECT_EQ(failing.createUser(info({{"kUserName", Value("ada")}}), false, &why), 0u);
    EXPECT_NE(why.find("cannot be stored"), std::string::npos) << why;
    EXPECT_FALSE(root.exists("/home/ada"));
    EXPECT_TRUE(UserDatabase::users()->empty());

    // A later creation works and gets the first uid.
    UserAccounts accounts;
    // The uid is 501 and not 502, so the failed attempt used up no number.
    EXPECT_EQ(accounts.createUser(info({{"kUserName", Value("ada")}})), 501u);
    EXPECT_TRUE(root.exists("/home/ada"));
}

TEST(UserAccounts, UsersAreCreatedAllOrNone) {
    testing_support::TempRoot root;
    UserAccounts accounts;
    // The pair answers whether all the users were made and whether an administrator was among
    // them. Here the first dictionary carries kAdministrator, so both are true.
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
    // Still the two users of the first call: the failed batch neither added "three" nor took away
    // the "one" it clashed with.
    EXPECT_EQ(UserDatabase::users()->size(), 2u);
}

TEST(UserAccounts, InvalidDictionariesCreateNothing) {
    testing_support::TempRoot root;
    UserAccounts accounts;
    // Each dictionary has a single flaw. info() adds the password "pw" to each of them, so a
    // missing password can't be what gets a case refused.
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
    // Not even the parent folder may be there afterwards, which a count of the users alone would
    // not show.
    EXPECT_FALSE(root.exists("/home"));
}

TEST(UserAccounts, ThePasswordPolicyIsEnforcedAndRestored) {
    testing_support::TempRoot root;
    UserAccounts accounts;
    EXPECT_TRUE(accounts.passwordPolicy().empty());
    // This account takes uid 501, which is why the next one to succeed below gets 502.
    EXPECT_EQ(accounts.createUser(info({{"kUserName", Value("empty")}}, "")), 501u);  // default: empty allowed

    // Kind 1 is the policy of at least one character. The empty password has 0 and is refused, and
    // so is a missing one.
    ASSERT_TRUE(accounts.setPasswordPolicyKind(1));
    EXPECT_EQ(accounts.passwordPolicy().at("minChars"), Value(1));
    EXPECT_EQ(accounts.createUser(info({{"kUserName", Value("blank")}}, "")), 0u);
    EXPECT_EQ(accounts.createUser(info({{"kUserName", Value("nopass")}}, nullptr)), 0u);

    ASSERT_TRUE(accounts.setPasswordPolicy(Value::dictionary({{"minChars", 8}})));
    // The limit is inclusive: with minChars 8, the seven characters of "1234567" are refused and
    // the eight of "12345678" pass. The refused users in between took no uid.
    EXPECT_EQ(accounts.createUser(info({{"kUserName", Value("short")}}, "1234567")), 0u);
    EXPECT_EQ(accounts.createUser(info({{"kUserName", Value("long")}}, "12345678")), 502u);
    // A policy whose minChars is text and a kind that is not known are both refused with false,
    // not taken as "no policy".
    EXPECT_FALSE(accounts.setPasswordPolicy(Value::dictionary({{"minChars", "eight"}})));
    EXPECT_FALSE(accounts.setPasswordPolicyKind(7));
    // Kind 0 gives back the empty policy that was there at the start.
    ASSERT_TRUE(accounts.setPasswordPolicyKind(0));
    EXPECT_TRUE(accounts.passwordPolicy().empty());
}

TEST(UserAccounts, TheFastUserSwitchNeedsTheRightPasswordOfAUser) {
    testing_support::TempRoot root;
    UserAccounts accounts;
    ASSERT_EQ(accounts.createUser(info({{"kUserName", Value("ada")}}, "secret")), 501u);
    EXPECT_TRUE(accounts.verifyPassword(501, Secret("secret")));
    // The comparison is by exact case.
    EXPECT_FALSE(accounts.verifyPassword(501, Secret("Secret")));
    // No user has uid 502, so the answer is false although the password is the right one for 501.
    EXPECT_FALSE(accounts.verifyPassword(502, Secret("secret")));
}

TEST(UserAccounts, AUserIsCreatedOnlyWithATextPasswordAndAnEmptyOneLocksTheAccount) {
    testing_support::TempRoot root;
    UserAccounts accounts;
    // info() can only set a text password, so the number, and the data further down, are put among
    // the plain values under the same key.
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
        // The whole reason is compared, not a part of it, so a change to the wording in
        // UserAccounts needs the same change here.
        EXPECT_EQ(why, reason) << what;
    }
    EXPECT_TRUE(UserDatabase::users()->empty());

    // The default policy allows an empty password: the account is made, locked.
    ASSERT_EQ(accounts.createUser(info({{"kUserName", Value("locked")}}, "")), 501u);
    // An empty password is stored as an empty verifier, not as the verifier of an empty text.
    // PasswordVerifier::verify matches nothing against an empty verifier, so the account stays
    // locked even to the empty password.
    EXPECT_TRUE(UserDatabase::userWithUID(501)->passwordVerifier.empty());
    for (const char* guess : {"", " ", "locked"})
        EXPECT_FALSE(accounts.verifyPassword(501, Secret(guess))) << '"' << guess << '"';
}

TEST(UserAccounts, TheInstallerAdministratorAndItsRecordAreRemoved) {
    testing_support::TempRoot root;
    UserAccounts accounts;
    // The second argument makes the user an administrator although the dictionary has no
    // kAdministrator.
    ASSERT_EQ(accounts.createUser(info({{"kUserName", Value("installer")}}), true), 501u);
    EXPECT_TRUE(UserDatabase::userWithShortName("installer")->administrator);
    // The record names the account to remove under ShortName. The test writes it by hand, with the
    // same short name as the user just created.
    root.write("/.resolve/33/var/db/.CorvaneSetupAdmin.plist",
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict><key>ShortName</key>"
               "<string>installer</string></dict></plist>\n");
    // One call has to take away all three: the user's record in the database, the home and the
    // setup record itself.
    EXPECT_TRUE(accounts.removeInstallUser());
    EXPECT_FALSE(UserDatabase::userWithShortName("installer"));
    EXPECT_FALSE(root.exists("/home/installer"));
    EXPECT_FALSE(root.exists("/.resolve/33/var/db/.CorvaneSetupAdmin.plist"));
}

}  // namespace

namespace {

// What is found at a new user's home name: an empty folder of no user is
// reclaimed; anything else (a file, a folder with something in it, a link)
// is moved aside to a dated name with all it holds and logged, never
// deleted and never followed; the user is made with a home of its own.
TEST(UserAccounts, ALeftoverAtTheHomeNameIsReclaimedOrMovedAsideNeverDeleted) {
    // `plant` puts the leftover in place before the user is created, and `movedAside` is the
    // outcome expected: true for a move to a dated name, false for reclaiming the folder.
    struct Case {
        const char* what;
        std::function<void(testing_support::TempRoot&)> plant;
        bool movedAside;
    };
    const Case cases[] = {
        {"an empty folder", [](auto& root) { std::filesystem::create_directories(root / "/home/ada"); }, false},
        {"a file", [](auto& root) { root.write("/home/ada", "a leftover"); }, true},
        {"a folder with a file", [](auto& root) { root.write("/home/ada/notes.txt", "a leftover"); }, true},
        {"a link to a folder elsewhere",
         [](auto& root) {
             // The link's target is a real, empty folder, so anything written through the link
             // would show up in it.
             std::filesystem::create_directories(root / "/srv/elsewhere");
             std::filesystem::create_directories(root / "/home");
             std::filesystem::create_directory_symlink(root / "/srv/elsewhere", root / "/home/ada");
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new root for each case, so that "ada" is free and the uid is 501 every time.
        testing_support::TempRoot root;
        c.plant(root);
        // The capture has to exist before the creation, whose log lines are checked below.
        platform::log::Capture capture;
        UserAccounts accounts;
        ASSERT_EQ(accounts.createUser(info({{"kUserName", Value("ada")}})), 501u);
        // symlink_status does not follow a link. With plain status, a link left at /home/ada would
        // pass as the folder it points to.
        const auto home = std::filesystem::symlink_status(root / "/home/ada");
        EXPECT_TRUE(std::filesystem::is_directory(home));
        EXPECT_TRUE(std::filesystem::is_empty(root / "/home/ada"));
        std::vector<std::filesystem::path> aside;
        // The end of the name varies with the date, so only the prefix is compared: rfind with
        // position 0 finds a match at the start or not at all.
        for (const auto& entry : std::filesystem::directory_iterator(root / "/home"))
            if (entry.path().filename().string().rfind("ada~moved-aside-", 0) == 0) aside.push_back(entry.path());
        EXPECT_EQ(aside.size(), c.movedAside ? 1u : 0u);
        const auto texts = capture.texts();
        // The message must be there exactly when something was moved, and the reclaiming message
        // below exactly when nothing was.
        EXPECT_EQ(std::any_of(texts.begin(), texts.end(),
                              [](const std::string& text) {
                                  return text.rfind("Moved the home folder /home/ada of no user aside to "
                                                    "/home/ada~moved-aside-", 0) == 0;
                              }),
                  c.movedAside);
        EXPECT_EQ(capture.contains("Reclaiming the empty home folder /home/ada of no user for the new user ada"),
                  !c.movedAside);
        // Only the link case makes this folder. It must still be empty, as the new home belongs at
        // the name itself and not behind the link.
        if (root.exists("/srv/elsewhere")) {
            EXPECT_TRUE(std::filesystem::is_empty(root / "/srv/elsewhere"));
        }
        // Checks that the content survived the move. For the planted file the moved entry is
        // itself what was kept; for the folder it is notes.txt inside. A link is left out first,
        // because is_directory follows links and would send the check to look for notes.txt in the
        // link's target.
        if (c.movedAside && !aside.empty() && !std::filesystem::is_symlink(aside.front())) {
            const auto kept = std::filesystem::is_directory(aside.front()) ? aside.front() / "notes.txt" : aside.front();
            EXPECT_TRUE(std::filesystem::exists(kept));
        }
        EXPECT_TRUE(UserDatabase::users()->size() == 1u);
        // The name a home has while it is being made; nothing may be left under it.
        EXPECT_FALSE(root.exists("/home/.creating-ada"));
    }
}

// The short name "ada" is free here, and only the home folder is taken, through a record whose
// home does not follow from its own name.
TEST(UserAccounts, AHomeNameAnotherUserHoldsRefusesTheNameAndTouchesNothing) {
    testing_support::TempRoot root;
    {
        // The record is put straight into the database, since a home that differs from the short
        // name can't be asked for through the dictionaries used here. The block ends this
        // transaction before createUser needs one.
        auto transaction = UserDatabase::begin();
        ASSERT_NE(transaction, nullptr);
        directory::UserRecord augusta;
        augusta.shortName = "augusta";
        augusta.uid = 501;
        augusta.home = "/home/ada";
        transaction->records().push_back(augusta);
        ASSERT_TRUE(transaction->commit());
    }
    root.write("/home/ada/notes.txt", "hers");
    UserAccounts accounts;
    std::string why;
    bool homeFolderTaken = false;
    EXPECT_EQ(accounts.createUser(info({{"kUserName", Value("ada")}}), false, &why, &homeFolderTaken), 0u);
    EXPECT_TRUE(homeFolderTaken) << why;
    EXPECT_EQ(root.read("/home/ada/notes.txt"), "hers");
    EXPECT_EQ(UserDatabase::users()->size(), 1u);
    // Any other failure is not told as a taken home.
    homeFolderTaken = false;
    // This time it is the short name that exists already, so the creation fails for another reason
    // and the flag, cleared above, has to stay false.
    EXPECT_EQ(accounts.createUser(info({{"kUserName", Value("augusta")}}), false, &why, &homeFolderTaken), 0u);
    EXPECT_FALSE(homeFolderTaken);
}

// A failed step after the records are stored takes them back with the homes.
TEST(UserAccounts, AHomeThatCannotBePutInPlaceTakesTheWholeBatchBack) {
    testing_support::TempRoot root;
    // Something appears at the second name between the check and the rename.
    UserAccounts accounts([&root](UserDatabase::Transaction& transaction, Error* error) {
        // Nothing is planted when the transaction holds no records or the file is already there,
        // so a later store that takes the records back is a plain commit.
        if (!transaction.records().empty() && !root.exists("/home/two/late"))
            root.write("/home/two/late", "x");
        return transaction.commit(error);
    });
    auto [ok, admin] = accounts.createUsers({info({{"kUserName", Value("one")}}), info({{"kUserName", Value("two")}})});
    EXPECT_FALSE(ok);
    EXPECT_FALSE(admin);
    EXPECT_TRUE(UserDatabase::users()->empty());
    // The first user's home met no obstacle of its own; it has to go because the second one
    // failed.
    EXPECT_FALSE(root.exists("/home/one"));
    EXPECT_FALSE(root.exists("/home/.creating-one"));
    EXPECT_FALSE(root.exists("/home/.creating-two"));
    // The planted file belongs to nobody in this batch, so the undo must leave it alone.
    EXPECT_EQ(root.read("/home/two/late"), "x");
    // Once everything is taken back, the journal of the creation must be gone as well.
    EXPECT_FALSE(std::filesystem::exists(platform::services::sysadmin::CreationJournal::path()));
}

}  // namespace
