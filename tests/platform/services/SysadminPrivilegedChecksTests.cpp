// What the setup program may not read itself, asked of the stand-in daemon:
// an existing user's password and the installer's secure token
// ("corvane.platform.Directory"), the disk's unlock users and the disk
// password ("corvane.platform.DiskEncryption"), through the program's own
// clients; an ordinary user's check of its own password (and no one
// else's); the installer's account taken over by createUserWithInfo; and the
// back-off of wrong tries, in process under a manual clock.

#include "ChildProcess.h"
#include "PrivateBus.h"
#include "support/TempRoot.h"

#include "platform/directory/DirectoryNodeClient.h"
#include "platform/directory/PasswordVerifier.h"
#include "platform/directory/UserDatabase.h"
#include "platform/dispatch/Clock.h"
#include "platform/foundation/PropertyList.h"
#include "platform/ipc/ServiceConnection.h"
#include "platform/services/sysadmin/DirectoryInterface.h"
#include "platform/services/sysadmin/DiskEncryptionInterface.h"
#include "platform/services/sysadmin/DiskUnlockUsersFile.h"
#include "platform/services/sysadmin/PasswordChecks.h"
#include "platform/storage/DiskUnlockUsersClient.h"

#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <optional>
#include <unistd.h>

using namespace platform;
using namespace platform::ipc;
using namespace std::chrono_literals;
using ipc_testing::ChildProcess;
using ipc_testing::PrivateBus;
using platform::directory::DirectoryNode;
using platform::services::sysadmin::DirectoryInterface;
using platform::services::sysadmin::DiskEncryptionInterface;
using platform::services::sysadmin::DiskUnlockUsersFile;
using platform::services::sysadmin::PasswordChecks;
using platform::storage::DiskUnlockUsers;

namespace {

// The tests search the daemon's output and the users file for this exact text, so it has to stay a
// string that nothing else there would contain.
constexpr const char* kInstallerPassword = "installer pass";
constexpr const char* kDiskPassword = "disk pass 42";
// The single unlock user of the starting disk state. The disk test also passes it as the existing
// disk user when an account is created, and removes it at the end.
constexpr const char* kPlaceholder = "3B0C2A51-8D1E-4F6A-9A77-52E1C0D4B9F2";
// Used only through the TempRoot, so it names a file below the temporary root and not one on the
// host.
constexpr const char* kSetupAdmin = "/.resolve/33/var/db/.CorvaneSetupAdmin.plist";

// Commits one user record straight into the database, with no help from the daemon. The ASSERT
// macros return from the enclosing function, which is why this is void; a failure here fails the
// test but does not by itself stop the caller.
void addUser(const std::string& shortName, std::uint32_t uid, bool administrator, const char* password,
             const std::string& uuid) {
    auto transaction = directory::UserDatabase::begin();
    ASSERT_NE(transaction, nullptr);
    directory::UserRecord record;
    record.shortName = shortName;
    record.fullName = shortName + " Person";
    record.uid = uid;
    record.gid = 20;
    record.uuid = uuid;
    record.home = "/home/" + shortName;
    record.administrator = administrator;
    // Only a verifier derived from the password goes into the record. A null password leaves the
    // field unset, so the account has nothing to compare a guess with.
    if (password) record.passwordVerifier = *directory::PasswordVerifier::make(Secret(password));
    transaction->records().push_back(record);
    ASSERT_TRUE(transaction->commit());
}

// The installer's account (not an administrator yet, to see what the
// takeover changes), its setup record, and a disk encrypted for the
// placeholder user only.
void writeMachine(testing_support::TempRoot& root) {
    // The uids matter to later tests: with 501 and 502 taken, the next created account is expected
    // to get 503, and 501 is how a takeover is told from a new account.
    addUser("installer", 501, false, kInstallerPassword, "11111111-2222-4333-8444-555555555555");
    addUser("other", 502, false, "other pass", "66666666-7777-4888-8999-AAAAAAAAAAAA");
    // This record is what marks "installer" as the setup account, by short name. It holds no
    // password, so that has to be proved against the user record.
    root.write(kSetupAdmin, plist::serialize(Value::dictionary({{"ShortName", "installer"},
                                                                {"FullName", "installer Person"}})));
    // With exactly one entry in Users, removing the placeholder must fail until a second user
    // exists. The disk password is stored as a verifier here too.
    root.write("/var/lib/arvenel/services/disk-encryption.plist",
               plist::serialize(Value::dictionary(
                   {{"Users", Value::array({Value::dictionary(
                                  {{"UUID", kPlaceholder}, {"Type", DiskUnlockUsers::kDiskUnlockUserType}})})},
                    {"DiskPasswordVerifier", *directory::PasswordVerifier::make(Secret(kDiskPassword))}})));
}

// Gives each test its own root, bus and daemon process. Questions go over the bus through the
// program's clients, while results are also checked behind the daemon's back, by reading the user
// database and the files under the same root.
class PrivilegedChecksTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(bus.running());
        // Has to come before the daemon starts, so that its first look at the root finds the
        // accounts, the setup record and the disk state.
        writeMachine(root);
        // The third option is the uid to run as. It is empty here, so the daemon keeps the test's
        // own user; the tests that play an ordinary caller pass 65534 instead.
        daemon = std::make_unique<ChildProcess>(ChildProcess::Options{
            {PrivateBus::buildPath("bin/hxsystemadministrationd"), "--root", root.path().string()}, {}, std::nullopt,
            true});
        // A call sent before the daemon serves the bus could fail for that reason alone and look
        // like a refusal, so nothing is asked until it reports itself ready.
        ASSERT_TRUE(daemon->waitForOutput("ready", std::chrono::seconds(10))) << daemon->output();
        sysadmin.resume();
    }

    // Has three outcomes: true, false, or nothing when the call failed or carried no boolean
    // Result. A test that expects false therefore also proves that the daemon answered.
    std::optional<bool> token(const std::string& uuid, const char* password) {
        SecretDictionary payload({{"UUID", Value(uuid)}});
        payload.setSecret("Password", Secret(password));
        auto answer = node.callFunction(DirectoryNode::kTokenVerifyFunction, payload);
        const Value* result = answer ? answer->find("Result") : nullptr;
        return result ? result->boolValue() : std::nullopt;
    }
    // The uid keeps its initial 0 when the error handler runs, so 0 stands for both an error and a
    // reply of 0. Capturing the local by reference works because the call is synchronous. The
    // member is a parameter because both creation calls take one dictionary and reply with one
    // UInt32.
    std::uint32_t create(SecretDictionary info, const char* member = "createUserWithInfo_completionBlock_") {
        std::uint32_t uid = 0;
        sysadmin.sendSynchronously(Call{member, {std::move(info)}, {WireType::UInt32}, kDefaultCallTimeout},
                                   [&](Arguments reply) { uid = std::get<std::uint32_t>(reply.at(0)); },
                                   [](const Error&) {});
        return uid;
    }
    // Turns a callback client into a plain return value. The promise is shared so that it lives as
    // long as the callback that holds it, and the callback must run just once, since a second
    // set_value throws. T has to be spelled out by the caller because it cannot be deduced from a
    // lambda. The 40 s limit leaves room for the longest back-off wait of 16 s.
    template <typename T>
    T await(std::function<void(std::function<void(T)>)> ask) {
        auto promise = std::make_shared<std::promise<T>>();
        ask([promise](T value) { promise->set_value(std::move(value)); });
        auto future = promise->get_future();
        EXPECT_EQ(future.wait_for(40s), std::future_status::ready);
        return future.get();
    }
    bool checkDisk(const char* password) {
        return await<bool>([&](auto reply) { disk.checkDiskPassword(Secret(password), reply); });
    }
    bool removeDiskUser(const std::string& uuid, const char* password) {
        return await<bool>([&](auto reply) { disk.removeDiskUser(uuid, Secret(password), reply); });
    }
    std::vector<DiskUnlockUsers::DiskUser> diskUsers() {
        return await<std::vector<DiskUnlockUsers::DiskUser>>([&](auto reply) { disk.diskUsers(reply); });
    }

    // Declaration order matters. Members are destroyed in reverse, so the clients go first, then
    // the daemon, then the bus it talks on, and the root with its files last. For the same reason
    // the bus already exists when the clients are built.
    testing_support::TempRoot root;
    PrivateBus bus;
    std::unique_ptr<ChildProcess> daemon;
    directory::DirectoryNodeClient node{DirectoryNode::kLocalNodeName, ""};
    storage::DiskUnlockUsersClient disk{""};
    ServiceConnection sysadmin{{"corvane.hxsystemadministration", "/corvane/hxsystemadministration",
                                "corvane.HXSAProtocol", "", 0}};
};

// Covers the two questions of the directory node: a password by short name, which gives a plain
// bool, and a token by UUID, which goes through callFunction.
TEST_F(PrivilegedChecksTest, UsersPasswordsAndTheInstallersTokenAreCheckedByTheDaemon) {
    EXPECT_TRUE(node.verifyPassword("installer", Secret(kInstallerPassword)));
    EXPECT_FALSE(node.verifyPassword("nobody", Secret(kInstallerPassword)));
    // A name containing a path must not be reduced to the account it ends in, even with that
    // account's right password.
    EXPECT_FALSE(node.verifyPassword("../installer", Secret(kInstallerPassword)));

    // The installer's fixed UUID resolves to the account named in the setup record. The next check
    // reaches an account through the UUID in its own record instead.
    EXPECT_EQ(token(DirectoryNode::kInstallerAccountUUID, kInstallerPassword), true);
    EXPECT_EQ(token("66666666-7777-4888-8999-AAAAAAAAAAAA", "other pass"), true) << "a record's own UUID";
    EXPECT_EQ(token("00000000-0000-4000-8000-000000000000", kInstallerPassword), false) << "no such account";
    EXPECT_EQ(token(DirectoryNode::kInstallerAccountUUID, "not it"), false);

    // Only the local node and its token check exist.
    EXPECT_FALSE(node.callFunction("SomethingElse", SecretDictionary({{"UUID", Value("x")}})).has_value());
    // Opening an unknown node fails at once, whereas a client object for it can be built and fails
    // only when it calls.
    EXPECT_EQ(DirectoryNode::open("/Other/Node"), nullptr);
    directory::DirectoryNodeClient other{"/Other/Node", ""};
    EXPECT_FALSE(other.callFunction(DirectoryNode::kTokenVerifyFunction, SecretDictionary()).has_value());
    // The secrets never reach the daemon's output.
    EXPECT_EQ(daemon->output().find(kInstallerPassword), std::string::npos);
}

TEST_F(PrivilegedChecksTest, TheDiskPasswordIsCheckedAndItsLastUnlockUserNeverLeaves) {
    // The size is asserted, not just expected, because the next line indexes the list and would
    // read past the end of an empty one.
    ASSERT_EQ(diskUsers().size(), 1u);
    EXPECT_EQ(diskUsers()[0].uuid, kPlaceholder);
    EXPECT_FALSE(checkDisk("disk pass 41"));
    EXPECT_TRUE(checkDisk(kDiskPassword));
    // The password is right, so the refusal can come only from the rule about the last unlock
    // user.
    EXPECT_FALSE(removeDiskUser(kPlaceholder, kDiskPassword)) << "the disk would open for nobody";

    // A new account given the disk password becomes an unlock user; then the placeholder may go.
    SecretDictionary info({{"kUserName", Value("ada")}, {"kDiskUserUUID", Value(kPlaceholder)}});
    info.setSecret("kPassword", Secret("correct horse"));
    // Creating the account needs no disk password. It is sent along with the existing disk user's
    // UUID so that the new account is also made an unlock user.
    info.setSecret("kDiskPassword", Secret(kDiskPassword));
    const std::uint32_t uid = create(std::move(info));
    // One past the highest uid that writeMachine handed out (501, 502).
    ASSERT_EQ(uid, 503u);
    auto ada = directory::UserDatabase::userWithUID(uid);
    ASSERT_TRUE(ada);
    auto users = diskUsers();
    ASSERT_EQ(users.size(), 2u);
    // The new user is appended, so the placeholder keeps index 0 and the account sits at index 1,
    // under the UUID of its user record and with the account type rather than the placeholder's.
    EXPECT_EQ(users[1].uuid, ada->uuid);
    EXPECT_EQ(users[1].type, DiskUnlockUsers::kAccountUserType);
    // Two users are left now, so the last-user rule no longer applies and this refusal is due to
    // the wrong password alone. The same removal then succeeds with the right one.
    EXPECT_FALSE(removeDiskUser(kPlaceholder, "disk pass 41"));
    EXPECT_TRUE(removeDiskUser(kPlaceholder, kDiskPassword));
    ASSERT_EQ(diskUsers().size(), 1u);
    EXPECT_EQ(diskUsers()[0].uuid, ada->uuid);
    // By now the state has been rewritten by an addition and a removal, and it still must not
    // contain the disk password as text.
    EXPECT_EQ(root.read("/var/lib/arvenel/services/disk-encryption.plist").find(kDiskPassword), std::string::npos);
}

TEST_F(PrivilegedChecksTest, TheSecureTokenHoldersAreTheDiskEncryptionStatesOwn) {
    auto holders = [&] {
        return await<std::vector<std::string>>([&](auto reply) { disk.secureTokenUsers(reply); });
    };
    // The starting state has an unlock user but no SecureTokenUsers key: a missing key means no
    // holders, and unlock users are not counted as such.
    EXPECT_TRUE(holders().empty());
    // The state is replaced while the daemon runs, and the next answer must reflect it, so the
    // daemon may not keep the list from its start. The number 7 is a malformed entry: it is
    // skipped, and the valid string beside it is still returned.
    root.write("/var/lib/arvenel/services/disk-encryption.plist",
               plist::serialize(Value::dictionary(
                   {{"Users", Value::array({Value::dictionary(
                                  {{"UUID", kPlaceholder}, {"Type", DiskUnlockUsers::kDiskUnlockUserType}})})},
                    {"SecureTokenUsers", Value::array({Value("11111111-2222-4333-8444-555555555555"), Value(7)})}})));
    EXPECT_EQ(holders(), std::vector<std::string>{"11111111-2222-4333-8444-555555555555"});
}

TEST_F(PrivilegedChecksTest, TheInstallersAccountIsTakenOverWithItsPasswordAndOnlyThen) {
    // Builds the request for taking over the account. kPassword is the password the account shall
    // have, kClonedUserPassword the proof of knowing the present one. A null argument leaves the
    // proof out altogether, which is a different case from a wrong proof.
    auto takeover = [](const char* cloned) {
        SecretDictionary info({{"kUserName", Value("installer")},
                               {"kUserFullName", Value("installer Person")},
                               {"kHint", Value("the usual")},
                               {"kAdministrator", Value(true)}});
        info.setSecret("kPassword", Secret(kInstallerPassword));
        if (cloned) info.setSecret("kClonedUserPassword", Secret(cloned));
        return info;
    };
    EXPECT_EQ(create(takeover(nullptr)), 0u) << "a taken name without the installer's password";
    EXPECT_EQ(create(takeover("not it")), 0u);
    // "other" exists and the installer's password is right, so what fails here is only the pairing
    // of that proof with another account's name.
    SecretDictionary otherName({{"kUserName", Value("other")}});
    otherName.setSecret("kPassword", Secret("x y z"));
    otherName.setSecret("kClonedUserPassword", Secret(kInstallerPassword));
    EXPECT_EQ(create(std::move(otherName)), 0u) << "only the installer's own name is taken over";

    // The reply is the uid the account already had; a newly made account would have got 503.
    EXPECT_EQ(create(takeover(kInstallerPassword)), 501u);
    auto users = directory::UserDatabase::users();
    ASSERT_TRUE(users);
    // The record has to be changed in place. A second one appended under the same name would make
    // this 2.
    EXPECT_EQ(std::count_if(users->begin(), users->end(), [](const auto& u) { return u.shortName == "installer"; }), 1);
    auto installer = directory::UserDatabase::userWithShortName("installer");
    ASSERT_TRUE(installer);
    // writeMachine made the account an ordinary user, so this flag and the hint show that the
    // request's values were applied, while the UUID below shows that the identity was kept.
    EXPECT_TRUE(installer->administrator);
    EXPECT_EQ(installer->hint, std::optional<std::string>("the usual"));
    EXPECT_EQ(installer->uuid, "11111111-2222-4333-8444-555555555555");
    EXPECT_TRUE(root.exists(kSetupAdmin)) << "the setup record stays until removeInstallUserAndPlist";
    EXPECT_TRUE(node.verifyPassword("installer", Secret(kInstallerPassword)));

    // The account is the new user's now: removing the installer leaves it.
    sysadmin.sendSynchronously(Call{"removeInstallUserAndPlist", {}, {}, kDefaultCallTimeout}, [](Arguments) {},
                               [](const Error&) {});
    EXPECT_FALSE(root.exists(kSetupAdmin));
    EXPECT_TRUE(directory::UserDatabase::userWithShortName("installer"));
}

TEST_F(PrivilegedChecksTest, TheInstallersAccountBecomesTheAdministratorForAMigrationAndNoOtherUserIsMade) {
    // What a migration sends: the installer's record and password, no password of its own.
    auto qn = [](const std::string& name, const char* cloned) {
        // Differs from the takeover request above in having no kPassword: the account's present
        // password is both the proof and what stays in force.
        SecretDictionary info({{"kUserName", Value(name)},
                               {"kUserFullName", Value("installer Person")},
                               {"kHint", Value("the usual")},
                               {"kAdministrator", Value(true)}});
        if (cloned) info.setSecret("kClonedUserPassword", Secret(cloned));
        return info;
    };
    // Takes the same dictionary and gives the same reply as the ordinary creation call, so the
    // create helper serves for both.
    constexpr const char* kQN = "createQNUserWithInfo_completionBlock_";
    EXPECT_EQ(create(qn("installer", "not it"), kQN), 0u) << "the daemon checks the password again";
    EXPECT_EQ(create(qn("installer", nullptr), kQN), 0u);
    EXPECT_EQ(create(qn("other", kInstallerPassword), kQN), 0u) << "only the installer's own account";
    // Would be a valid request for the ordinary call: a free name and a password of its own. This
    // member refuses it because it only promotes the installer's account.
    SecretDictionary fresh({{"kUserName", Value("newbie")}, {"kAdministrator", Value(true)}});
    fresh.setSecret("kPassword", Secret("new pass 1"));
    EXPECT_EQ(create(std::move(fresh), kQN), 0u) << "never a new administrator";
    EXPECT_FALSE(directory::UserDatabase::userWithShortName("newbie"));

    EXPECT_EQ(create(qn("installer", kInstallerPassword), kQN), 501u);
    auto users = directory::UserDatabase::users();
    ASSERT_TRUE(users);
    // The two accounts of writeMachine and nothing more, so the refused "newbie" left no record
    // either.
    EXPECT_EQ(users->size(), 2u) << "no second record under the installer's name";
    auto installer = directory::UserDatabase::userWithShortName("installer");
    ASSERT_TRUE(installer);
    EXPECT_TRUE(installer->administrator);
    EXPECT_EQ(installer->uid, 501u);
    EXPECT_TRUE(node.verifyPassword("installer", Secret(kInstallerPassword))) << "it keeps its own password";
    EXPECT_EQ(root.read("/var/lib/arvenel/directory/users.plist").find(kInstallerPassword), std::string::npos);
    EXPECT_EQ(daemon->output().find(kInstallerPassword), std::string::npos);
}

TEST_F(PrivilegedChecksTest, OnlyRootAndTheSetupUserReachTheChecks) {
    // Switching a child to uid 65534 takes root, so without it the test is skipped rather than
    // failed.
    if (::getuid() != 0) GTEST_SKIP() << "needs root to run a child as another user";
    for (auto [interface, member] : {std::pair{"corvane.platform.Directory", "verifyPassword_forUserWithShortName_"},
                                     std::pair{"corvane.platform.DiskEncryption", "diskUnlockUsers"},
                                     std::pair{"corvane.platform.DiskEncryption", "decline"},
                                     std::pair{"corvane.platform.DiskEncryption", "canAutoEnable"}}) {
        // The program's own clients would speak with the uid of the test process, so the call is
        // made by a separate busctl process under another uid, pointed at the private bus.
        std::vector<std::string> argv = {"busctl", "--address=" + bus.address(), "call",
                                         "corvane.hxsystemadministration", "/corvane/hxsystemadministration",
                                         interface, member};
        // Only this member takes arguments: "vv" announces two variants, and each is then given as
        // its type and value, here two strings. The other members are called without any.
        if (std::string(member) == "verifyPassword_forUserWithShortName_")
            argv.insert(argv.end(), {"vv", "s", "guess", "s", "installer"});
        // A refusal must show both as a failed exit status and as empty output, so that no part of
        // an answer gets out.
        auto [status, output] = ChildProcess::run({argv, {}, 65534, true}, std::chrono::seconds(20));
        EXPECT_NE(status, 0) << member;
        EXPECT_EQ(output, "") << member;
    }
    // The file is read only if it exists. A refused call could still have had its effect before
    // the error was sent, so the state itself is searched for a trace of the decline.
    EXPECT_FALSE(root.exists("/var/lib/arvenel/services/disk-encryption.plist") &&
                 root.read("/var/lib/arvenel/services/disk-encryption.plist").find("Declined") != std::string::npos)
        << "a refused decline records nothing";
}

// An ordinary local user asks the daemon itself (not as root or the setup
// user): about its own account it gets an answer, about anyone else a
// refusal. The caller is "nobody" (65534), the one ordinary user every
// machine's bus knows, given an account of its own here.
TEST_F(PrivilegedChecksTest, AnOrdinaryUserChecksItsOwnPasswordAndNoOneElses) {
    if (::getuid() != 0) GTEST_SKIP() << "needs root to run a child as another user";
    // Added while the daemon is already running. The first case expects a true answer for it, so
    // the daemon has to look accounts up when asked and not only at its start.
    addUser("visitor", 65534, false, "visitor pass", "77777777-8888-4999-8AAA-BBBBBBBBBBBB");
    // The limit is 40 s, as a password answer may be held back by the back-off for up to 16 s.
    auto ask = [&](const char* password, const char* shortName) {
        std::vector<std::string> argv = {"busctl",
                                         "--address=" + bus.address(),
                                         "call",
                                         "corvane.hxsystemadministration",
                                         "/corvane/hxsystemadministration",
                                         "corvane.platform.Directory",
                                         "verifyPassword_forUserWithShortName_",
                                         "vv",
                                         "s",
                                         password,
                                         "s",
                                         shortName};
        return ChildProcess::run({argv, {}, 65534, true}, std::chrono::seconds(40));
    };
    // The answer is the literal line busctl prints, a type and a value, as in "b true".
    struct Case {
        const char* password;
        const char* shortName;
        std::optional<std::string> answer;  // nothing: refused
    };
    // An unknown name is refused just like an existing account of someone else, so the caller
    // cannot learn from the reply which names exist. The wrong guess comes last, so no later case
    // has to wait behind its failure.
    const Case cases[] = {
        {"visitor pass", "visitor", "b true\n"},
        {kInstallerPassword, "installer", std::nullopt},  // another user's account, its right password
        {"other pass", "other", std::nullopt},
        {"visitor pass", "nobody-such", std::nullopt},
        {"not it", "visitor", "b false\n"},  // a wrong guess is answered as one
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shortName);
        auto [status, output] = ask(c.password, c.shortName);
        // A wrong password is still a completed call with status 0 and "b false"; only a refusal
        // gives a nonzero status. The two must not be confused.
        EXPECT_EQ(status == 0, c.answer.has_value()) << output;
        if (c.answer) {
            EXPECT_EQ(output, *c.answer);
        }
    }
    EXPECT_EQ(daemon->output().find("visitor pass"), std::string::npos);
}

// A per-user run of setup asks as the new user once the session has
// switched: an administrator may turn encryption on for its own account,
// proving its password, and get a recovery key for it; another account, a
// wrong password or a user who is no administrator changes nothing. The
// caller is "nobody" (65534) with an account of its own here.
TEST_F(PrivilegedChecksTest, AnAdministratorsOwnRunTurnsEncryptionOnForItsOwnAccountOnly) {
    if (::getuid() != 0) GTEST_SKIP() << "needs root to run a child as another user";
    const char* kState = "/var/lib/arvenel/services/disk-encryption.plist";
    auto call = [&](std::vector<std::string> tail) {
        std::vector<std::string> argv = {"busctl", "--address=" + bus.address(), "call",
                                         "corvane.hxsystemadministration", "/corvane/hxsystemadministration",
                                         "corvane.platform.DiskEncryption"};
        argv.insert(argv.end(), tail.begin(), tail.end());
        return ChildProcess::run({argv, {}, 65534, true}, std::chrono::seconds(40));
    };
    // The name comes before the password here, the reverse of
    // verifyPassword_forUserWithShortName_. Both are strings, so swapping them would raise no type
    // error.
    auto enable = [&](const char* name, const char* password) {
        return call({"enableForUser_withPassword_", "vv", "s", name, "s", password});
    };
    // Three string variants: the recovery key, the account it is for, and the mechanism.
    auto key = [&](const char* name) {
        return call({"createRecoveryKey_forUser_mechanism_", "vvv", "s", "QX4T-7LMB-2ZRC-9PWD-HY6K-3NFA", "s", name, "s",
                     "Personal"});
    };

    addUser("visitor", 65534, false, "visitor pass", "77777777-8888-4999-8AAA-BBBBBBBBBBBB");
    // The password is right and the account is the caller's own, so the missing administrator flag
    // alone is the cause of the refusal.
    EXPECT_NE(enable("visitor", "visitor pass").first, 0) << "not an administrator";
    EXPECT_NE(call({"decline"}).first, 0) << "not an administrator";
    EXPECT_EQ(root.read(kState).find("EnabledForUser"), std::string::npos);

    {
        // Promotes the visitor in the database while the daemon runs; the later success depends on
        // the daemon seeing the change without a restart. The braces end the transaction before
        // the next call is made.
        auto transaction = directory::UserDatabase::begin();
        ASSERT_NE(transaction, nullptr);
        for (auto& record : transaction->records()) {
            if (record.shortName == "visitor") record.administrator = true;
        }
        ASSERT_TRUE(transaction->commit());
    }
    // From here on the caller is an administrator, so these two refusals rest on the account named
    // being someone else's.
    EXPECT_NE(enable("installer", kInstallerPassword).first, 0) << "another account, its right password";
    EXPECT_NE(key("installer").first, 0) << "a key for another account";
    // The caller may ask this about its own account, so a wrong password is no refusal: the call
    // completes and its first value is false.
    auto wrong = enable("visitor", "not it");
    EXPECT_EQ(wrong.first, 0) << wrong.second;
    // rfind with position 0 tests for a prefix. Only the signature and the leading boolean are
    // compared, because the structure after them has contents this test does not fix.
    EXPECT_EQ(wrong.second.rfind("b(sxv) false", 0), 0u) << wrong.second;
    EXPECT_EQ(root.read(kState).find("EnabledForUser"), std::string::npos) << "a wrong password turns nothing on";

    auto right = enable("visitor", "visitor pass");
    EXPECT_EQ(right.first, 0) << right.second;
    EXPECT_EQ(right.second.rfind("b(sxv) true", 0), 0u) << right.second;
    // The same search found no enabling after the wrong password, so the name in the state comes
    // from the accepted call.
    EXPECT_NE(root.read(kState).find("visitor"), std::string::npos);
    EXPECT_EQ(key("visitor").first, 0);
    EXPECT_EQ(call({"canAutoEnable"}).first, 0);
    EXPECT_EQ(daemon->output().find("visitor pass"), std::string::npos);
}

// The daemon's password checks in one process, under a manual clock.
class PasswordChecksBackOff : public ::testing::Test {
protected:
    // The members, checks among them, are built before SetUp runs, so the manual clock takes
    // effect only if the checks look the clock up when they use it instead of keeping one from
    // construction.
    void SetUp() override {
        writeMachine(root);
        Clock::install(clock);
    }
    // The clock is installed for the whole process. Left in place, it would stand still for
    // whichever test runs next.
    void TearDown() override { Clock::install(nullptr); }

    testing_support::TempRoot root;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    // Must stay declared before checks, which is initialised from it. Being serial, it also lets a
    // test wait for earlier work by queueing an empty block.
    QueuePtr queue = DispatchQueue::makeSerial("test.daemon.passwords");
    PasswordChecks checks{queue};
};

// The count goes on across prompts (five wrong tries each), the wait never
// passes 16 s (the caller's 30 s bound holds), and the right password
// clears it.
TEST_F(PasswordChecksBackOff, WrongTriesCountAcrossPromptsAndWaitAtMostSixteenSeconds) {
    auto installer = PasswordChecks::userForToken(DirectoryNode::kInstallerAccountUUID);
    ASSERT_TRUE(installer);
    EXPECT_EQ(installer->shortName, "installer");

    std::mutex mutex;
    std::vector<bool> answers;
    // The answer arrives through the queue while the test thread reads the vector, hence the mutex
    // in both places.
    auto check = [&](const char* password) {
        checks.checkUserPassword(*installer, Secret(password), [&](bool right) {
            std::lock_guard lock(mutex);
            answers.push_back(right);
        });
    };
    // The empty block returns only after the work queued before it, so an answer made due by the
    // last clock step is counted. The lock is taken after the sync: holding it during the sync
    // would deadlock with a callback waiting for the same mutex.
    auto answered = [&] {
        queue->sync([] {});
        std::lock_guard lock(mutex);
        return answers.size();
    };
    Duration longest{};
    for (std::size_t attempt = 0; attempt < 10; ++attempt) {  // two prompts of five
        check("guess");
        Duration waited{};
        // Waits in manual time, in steps of 250 ms: an answer due after 1 s takes four steps, and
        // one that comes at once takes none. The assertion inside also ends the loop if an answer
        // never comes, after 64 steps for the 16 s limit.
        while (answered() < attempt + 1) {
            clock->advance(250ms);
            waited += 250ms;
            ASSERT_LE(waited, PasswordChecks::kMaximumDelay) << attempt;
        }
        longest = std::max(longest, waited);
    }
    // Equality shows more than the bound checked in the loop: ten failures are enough for the wait
    // to reach its limit.
    EXPECT_EQ(longest, PasswordChecks::kMaximumDelay);
    EXPECT_EQ(checks.failuresFor(*installer), 10u);
    // The right password may have to wait behind the ten failures as well, so the clock is stepped
    // until the eleventh answer is in.
    check(kInstallerPassword);
    while (answered() < 11) clock->advance(250ms);
    EXPECT_TRUE(answers.back());
    EXPECT_EQ(checks.failuresFor(*installer), 0u);
}

// A user asking about its own password goes through the same back-off as a
// privileged caller asking about that user: one count, whoever asks; a
// refused question neither counts nor clears it.
TEST_F(PasswordChecksBackOff, AUsersOwnChecksShareTheBackOffAndOthersAreRefused) {
    // The predicate decides which callers count as privileged; here that is uid 0 only, so the
    // others may ask just about themselves.
    DirectoryInterface directory(checks, [](uid_t uid) { return uid == 0; });
    auto installer = directory::UserDatabase::userWithShortName("installer");
    ASSERT_TRUE(installer);

    std::mutex mutex;
    std::vector<std::optional<bool>> answers;
    // The two layers of the result keep three cases apart: an empty outer optional means no answer
    // in time, an empty inner one means refused, and otherwise the bool is the verdict.
    auto ask = [&](uid_t caller, const char* password, const char* shortName) {
        directory.verifyPassword(caller, Secret(password), Value(shortName), [&](std::optional<bool> right) {
            std::lock_guard lock(mutex);
            answers.push_back(right);
        });
        // Looks before it steps, so an immediate refusal uses no manual time. From 0 to 16 s
        // inclusive in 250 ms steps this makes 65 looks, the last one at the full delay.
        for (Duration waited{}; waited <= PasswordChecks::kMaximumDelay; waited += 250ms) {
            queue->sync([] {});
            {
                // The inner scope releases the lock before the clock is moved, since the callback
                // needs the same mutex. Clearing the vector makes sure the next question cannot
                // pick up this answer.
                std::lock_guard lock(mutex);
                if (!answers.empty()) {
                    auto answer = answers.back();
                    answers.clear();
                    return std::optional<std::optional<bool>>(answer);
                }
            }
            clock->advance(250ms);
        }
        return std::optional<std::optional<bool>>();  // no answer within the bound
    };
    using Answer = std::optional<std::optional<bool>>;
    EXPECT_EQ(ask(501, "guess", "installer"), Answer(std::optional<bool>(false)));
    EXPECT_EQ(ask(0, "guess", "installer"), Answer(std::optional<bool>(false)));
    EXPECT_EQ(checks.failuresFor(*installer), 2u) << "one count for the user, whoever asks";
    // Even the right password is refused when uid 502 asks about the installer, so a refusal says
    // nothing about the guess.
    EXPECT_EQ(ask(502, kInstallerPassword, "installer"), Answer(std::optional<bool>()));
    EXPECT_EQ(ask(65534, "guess", "installer"), Answer(std::optional<bool>()));
    EXPECT_EQ(ask(501, "guess", "other"), Answer(std::optional<bool>()));
    EXPECT_EQ(checks.failuresFor(*installer), 2u) << "a refused question is no guess";
    // The user's own right answer also clears the failure added by uid 0, as both went into the
    // same count.
    EXPECT_EQ(ask(501, kInstallerPassword, "installer"), Answer(std::optional<bool>(true)));
    EXPECT_EQ(checks.failuresFor(*installer), 0u);
}

// A new account made an unlock user is one more guess of the disk password:
// a wrong one counts toward the disk's back-off and adds nobody.
TEST_F(PasswordChecksBackOff, AddingAnUnlockUserIsADiskPasswordGuess) {
    DiskEncryptionInterface disk(checks, {});
    // The optional tells "not answered yet" from an answer of false, which is what ends the loop.
    // The wait is the same stepping as in the test above.
    auto add = [&](const char* password) {
        std::optional<bool> added;
        std::mutex mutex;
        disk.addUnlockUser("66666666-7777-4888-8999-AAAAAAAAAAAA", Secret(password), [&](bool answer) {
            std::lock_guard lock(mutex);
            added = answer;
        });
        for (Duration waited{}; waited <= PasswordChecks::kMaximumDelay; waited += 250ms) {
            queue->sync([] {});
            {
                std::lock_guard lock(mutex);
                if (added) return *added;
            }
            clock->advance(250ms);
        }
        ADD_FAILURE() << "no answer within the back-off's bound";
        return false;
    };
    EXPECT_FALSE(add("disk pass 41"));
    EXPECT_FALSE(add("disk pass 40"));
    // The two wrong guesses add up, and the stored list still holds only the placeholder.
    EXPECT_EQ(checks.diskFailures(), 2u);
    // A new DiskUnlockUsersFile is made for each look, so what is checked is the stored state and
    // not a list held by the interface.
    EXPECT_EQ(DiskUnlockUsersFile().users().size(), 1u);
    // The right password clears the count and appends the account, which is why it is looked for
    // at index 1, behind the placeholder.
    EXPECT_TRUE(add(kDiskPassword));
    EXPECT_EQ(checks.diskFailures(), 0u);
    ASSERT_EQ(DiskUnlockUsersFile().users().size(), 2u);
    EXPECT_EQ(DiskUnlockUsersFile().users()[1].uuid, "66666666-7777-4888-8999-AAAAAAAAAAAA");
}

}  // namespace
