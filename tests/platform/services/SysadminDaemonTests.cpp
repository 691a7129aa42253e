// The stand-in daemon as a process on a private bus: who may call it, what it
// does with malformed calls, and how it confines the files callers name.

#include "ChildProcess.h"
#include "PrivateBus.h"
#include "support/TempRoot.h"

#include "platform/directory/PasswordVerifier.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/directory/UserDatabase.h"
#include "platform/ipc/DistributedNotificationCenter.h"
#include "platform/ipc/IpcError.h"
#include "platform/ipc/ServiceConnection.h"
#include "platform/services/sysadmin/UserAccounts.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <limits>
#include <unistd.h>

using namespace platform;
using namespace platform::ipc;
using ipc_testing::ChildProcess;
using ipc_testing::PrivateBus;

namespace {

// Each test starts the daemon as a child process on a private bus and drives it in two ways:
// call() sends typed messages as the test's own user, and busctl() runs the command-line client as
// a chosen one. Results are checked in the replies and in what the daemon leaves under the shared
// temporary root: files, the user database and the action log. Some tests create a user directly
// through UserAccounts in their own process, which works because both processes use the same root.
// Tests that need another uid or file owner are skipped unless run as root.
constexpr uid_t kNobody = 65534;
// The name, path and interface are shared by connection and busctl(), so both ways of calling
// reach the same object.
constexpr const char* kService = "corvane.hxsystemadministration";
constexpr const char* kPath = "/corvane/hxsystemadministration";
constexpr const char* kInterface = "corvane.HXSAProtocol";

// Every test gets its own root, bus and daemon, so no user, cookie or log line carries over.
// Destruction runs in reverse order of declaration: the connection goes first, then the daemon,
// then the bus, and the root they worked in last.
class SysadminDaemonTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(bus.running());
        // The child gets the very folder the test inspects as its root. The nullopt is the uid to
        // run as, so the daemon keeps the test's own user.
        daemon = std::make_unique<ChildProcess>(ChildProcess::Options{
            {PrivateBus::buildPath("bin/hxsystemadministrationd"), "--root", root.path().string()}, {}, std::nullopt,
            true});
        // Until the daemon says it is ready it may not serve yet, and a call sent too early could
        // fail for that reason alone.
        ASSERT_TRUE(daemon->waitForOutput("ready", std::chrono::seconds(10))) << daemon->output();
        connection.resume();
    }

    // A call as root; the reply, or the error.
    std::variant<Arguments, Error> call(const std::string& member, Arguments arguments,
                                        std::vector<WireType> replyTypes) {
        // Both handlers write to this local by reference, which works only because the send is
        // synchronous and they run before it returns.
        std::variant<Arguments, Error> outcome;
        connection.sendSynchronously(Call{member, std::move(arguments), std::move(replyTypes), kDefaultCallTimeout},
                                     [&](Arguments reply) { outcome = std::move(reply); },
                                     [&](const Error& error) { outcome = error; });
        return outcome;
    }
    // An error counts as false here, so expecting false accepts both a plain NO and a rejected
    // message. Tests that must tell the two apart use call() and look at the variant.
    bool callBool(const std::string& member, Arguments arguments) {
        auto outcome = call(member, std::move(arguments), {WireType::Bool});
        auto* reply = std::get_if<Arguments>(&outcome);
        return reply && std::get<bool>(reply->at(0));
    }
    // Asks for a true reply, so a daemon that has died or no longer replies fails the check.
    bool daemonAnswers() { return callBool("establishConnection_", {}); }

    // busctl as `uid`: exit status and output.
    std::pair<int, std::string> busctl(std::optional<uid_t> uid, std::vector<std::string> arguments) {
        // The caller's arguments start with the member name, then the type signature and the
        // values, if the member takes any: the member, then u, then 501 passes one unsigned 32-bit
        // number.
        std::vector<std::string> argv = {"busctl", "--address=" + bus.address(), "call", kService, kPath, kInterface};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return ChildProcess::run({argv, {}, uid, true}, std::chrono::seconds(20));
    }

    testing_support::TempRoot root;
    PrivateBus bus;
    // Held by pointer because the child may start only in SetUp, once the bus is known to run.
    std::unique_ptr<ChildProcess> daemon;
    ServiceConnection connection{{kService, kPath, kInterface, "", 0}};
};

TEST_F(SysadminDaemonTest, CallersOtherThanRootAndTheSetupUserAreRefused) {
    if (::getuid() != 0)
        GTEST_SKIP() << "needs root to run a child as another user";
    for (const char* member : {"shutdown_", "getDrummetPassword_", "createUserWithInfo_completionBlock_",
                               "writeMachineDefaults_toApplicationID_withCompletionHandler_"}) {
        // This is enough for the members called without arguments; the two others get a signature
        // and values below, so that their message has the right types.
        std::vector<std::string> arguments = {member};
        if (std::string(member) == "createUserWithInfo_completionBlock_")
            arguments = {member, "v", "a{sv}", "1", "kUserName", "s", "mallory"};
        // Signature vv means two variants: the first holds a dictionary with 1 entry, Country
        // mapped to the string XX, and the second holds the string arvenel.global.
        if (std::string(member) == "writeMachineDefaults_toApplicationID_withCompletionHandler_")
            arguments = {member, "vv", "a{sv}", "1", "Country", "s", "XX", "s", "arvenel.global"};
        auto [status, output] = busctl(kNobody, arguments);
        EXPECT_NE(status, 0) << member;
        EXPECT_EQ(output, "") << member;
    }
    // An error to the caller is not enough: a refused call must also have had no effect, so the
    // action log, the user and the preferences file must all be absent.
    EXPECT_FALSE(root.exists("/var/log/arvenel/actions.jsonl"));
    EXPECT_FALSE(directory::UserDatabase::userWithShortName("mallory"));
    EXPECT_FALSE(root.exists("/var/lib/arvenel/preferences/arvenel.global.plist"));
    // Root is served.
    auto [status, output] = busctl(std::nullopt, {"shutdown_"});
    EXPECT_EQ(status, 0);
    // busctl prints the signature and then the value, so this is one boolean.
    EXPECT_EQ(output, "b true\n");
}

TEST_F(SysadminDaemonTest, OtherUsersReachOnlyWhatTheirOwnPerUserRunNeeds) {
    if (::getuid() != 0)
        GTEST_SKIP() << "needs root to run a child as another user";
    // Root stores six numbers first, so the empty answer the other user gets below is a denial and
    // not just a lack of data.
    ASSERT_TRUE(callBool("preserveAnalyticsData_withCompletionBlock_", {Value::array({1, 2, 3, 4, 5, 6})}));
    // Not the user the console switched to: nothing.
    EXPECT_EQ(busctl(kNobody, {"retrieveAnalyticsDataWithCompletionBlock_"}).second, "v g \"\"\n");
    // Their own run only.
    EXPECT_EQ(busctl(kNobody, {"writeMiniDrummetCookieForUser_completion_", "u", "501"}).second, "b false\n");
    // 65534 is kNobody, the caller's own uid, whereas 501 in the call before belongs to someone
    // else.
    EXPECT_EQ(busctl(kNobody, {"writeMiniDrummetCookieForUser_completion_", "u", "65534"}).second, "b true\n");
    EXPECT_EQ(busctl(kNobody, {"setDidRunFLOCookie_"}).second, "b true\n");
    EXPECT_TRUE(root.exists("/.resolve/33/var/run/.DidRunFLO"));
}

TEST_F(SysadminDaemonTest, MalformedCallsGetAnErrorAndTheDaemonStaysUp) {
    struct Case {
        const char* what;
        std::string member;
        Arguments arguments;
    };
    // Two messages have the wrong shape and two are too big: 3u << 20 makes a string of 3,145,728
    // bytes, and 2u << 20 a dictionary key of 2,097,152 bytes.
    std::vector<Case> cases = {
        {"wrong type", "createUserWithInfo_completionBlock_", {true}},
        {"missing argument", "writeMachineDefaults_toApplicationID_withCompletionHandler_", {Value::dictionary()}},
        {"huge string", "setOSVersionCirrantCreatedForUser_withCompletionBlock_", {Value(std::string(3u << 20, 'a'))}},
        {"huge key",
         "writeMachineDefaults_toApplicationID_withCompletionHandler_",
         {Value::dictionary({{std::string(2u << 20, 'k'), 1}}), Value("arvenel.global")}},
    };
    // Taken by non-const reference so the arguments, megabytes in two cases, can be moved into the
    // call instead of copied.
    for (auto& c : cases) {
        auto outcome = call(c.member, std::move(c.arguments), {WireType::Bool});
        ASSERT_TRUE(std::holds_alternative<Error>(outcome)) << c.what;
        EXPECT_EQ(std::get<Error>(outcome).code, IpcError::RemoteError) << c.what;
        // Asked after every case, so that a daemon brought down is blamed on the message that did
        // it.
        EXPECT_TRUE(daemonAnswers()) << c.what;
    }
    // Well-formed but wrong values are refused by the operation itself.
    EXPECT_FALSE(callBool("setOSVersionCirrantCreatedForUser_withCompletionBlock_", {Value("../../etc")}));
    EXPECT_FALSE(callBool("switchServerOfType_toEnvironment_withCompletionBlock_", {Value("a/b"), Value(1)}));
    // Uid 0 is root, which is refused as the user to move a session to.
    EXPECT_FALSE(callBool("terminateDrummetSessionTransitioningToUID_withCompletionBlock_", {std::uint32_t{0}}));
}

TEST_F(SysadminDaemonTest, NumbersANumberCannotHoldAreRefused) {
    const std::string resume = "setResumeDrummetCookieForReason_forOriginatingApp_migrationMode_withCompletionBlock_";
    // Only the migration mode varies between calls. The whole outcome is returned, since this test
    // has to tell an error from a NO.
    auto setResume = [&](Value mode) { return call(resume, {Value("reason"), Value("app"), mode}, {WireType::Bool}); };
    // Not finite: not even a value of a property list, refused as it is read.
    for (double notFinite : {std::nan(""), std::numeric_limits<double>::infinity()}) {
        auto outcome = setResume(Value(notFinite));
        ASSERT_TRUE(std::holds_alternative<Error>(outcome)) << notFinite;
        EXPECT_EQ(std::get<Error>(outcome).code, IpcError::RemoteError);
    }
    // Out of range or not whole: the operation says NO.
    for (double wrong : {1e300, -1e300, 9223372036854775808.0, 2.5}) {
        // 9223372036854775808.0 is 2 to the power 63, one more than the largest signed 64-bit
        // integer and so the smallest positive double that no longer fits. 2.5 is in range but
        // would lose its fraction.
        auto outcome = setResume(Value(wrong));
        // These values travel well enough in a message, so a normal reply is required here;
        // callBool would have hidden an error behind the same false.
        ASSERT_TRUE(std::holds_alternative<Arguments>(outcome)) << wrong;
        EXPECT_FALSE(std::get<bool>(std::get<Arguments>(outcome).at(0))) << wrong;
    }
    // What counts is the value and not the type: 3.0 is a double but converts to 3 without loss.
    EXPECT_TRUE(callBool(resume, {Value("reason"), Value("app"), Value(3.0)}));
    EXPECT_TRUE(daemonAnswers());

    // The "no user" uid is no target of a session, nor a type beyond the range of a stored integer.
    const std::string establish =
        "establishPelwickUserWithPrimaryType_secondaryType_additionalInfo_fromUID_withCompletionBlock_";
    EXPECT_FALSE(callBool(establish, {std::uint64_t{1}, std::uint64_t{1}, Value(), std::uint32_t{0xFFFFFFFF}}));
    // 1 shifted left by 63 fits the unsigned argument, but a signed 64-bit integer ends one below
    // it.
    EXPECT_FALSE(callBool(establish, {std::uint64_t{1} << 63, std::uint64_t{1}, Value(), std::uint32_t{501}}));
    EXPECT_FALSE(callBool("writeMiniDrummetCookieForUser_completion_", {std::uint32_t{0xFFFFFFFF}}));
    // Each refused call to this member above differs from this one in a single argument, so that
    // argument is what was refused.
    EXPECT_TRUE(callBool(establish, {std::uint64_t{1}, std::uint64_t{1}, Value(), std::uint32_t{501}}));
}

TEST_F(SysadminDaemonTest, NoUserIsMadeWithoutAPasswordAndTheEmptyOneOpensNoAccount) {
    // Each user made is announced once on the bus; a refused one is not.
    DistributedNotificationCenter center(bus.address());
    // Atomic because the observer counts on a global queue while the test thread polls.
    std::atomic<int> added{0};
    // Registered before the first attempt, so an announcement of a refused user would be counted
    // too.
    center.addObserver("corvane.UserWasAddedNotification", DispatchQueue::global(QoS::UserInitiated),
                       [&added](const std::string&, std::uint64_t) { ++added; });
    auto create = [&](SecretDictionary info) {
        auto outcome = call("createUserWithInfo_completionBlock_", {std::move(info)}, {WireType::UInt32});
        auto* reply = std::get_if<Arguments>(&outcome);
        // An error and a refusal both come out as 0, which is no uid of a created user.
        return reply ? std::get<std::uint32_t>(reply->at(0)) : 0u;
    };
    EXPECT_EQ(create(SecretDictionary({{"kUserName", Value("nopass")}})), 0u);
    // Here kPassword is present, but as a plain number and not as a secret, which counts as having
    // no password.
    EXPECT_EQ(create(SecretDictionary({{"kUserName", Value("numeric")}, {"kPassword", Value(7)}})), 0u);
    SecretDictionary empty({{"kUserName", Value("empty")}});
    empty.setSecret("kPassword", Secret(""));
    std::uint32_t uid = create(std::move(empty));
    // 501 is the first uid given out, so the two refused attempts used none up.
    ASSERT_EQ(uid, 501u);
    // The announcement travels apart from the reply and may arrive later. The loop waits up to 100
    // times 50 milliseconds, five seconds in all, and stops as soon as one is counted.
    for (int i = 0; i < 100 && added == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(added, 1);
    const std::string fastUserSwitch = "performFastUserSwitchToLocallyCreatedUserWithUID_withPassword_isDemoUser_completionBlock_";
    // The empty secret matches what the account was created with and must still be refused. The
    // next call passes no password at all, which is a different argument on the wire.
    EXPECT_FALSE(callBool(fastUserSwitch, {uid, std::optional<Secret>(Secret("")), false}));
    EXPECT_FALSE(callBool(fastUserSwitch, {uid, std::optional<Secret>(), false}));
}

TEST_F(SysadminDaemonTest, DocumentationFilesArePlainNamesInTheirFolder) {
    // The bytes spell {\rtf1}, the text that is read back from the saved file below.
    Value data = Value(Data{'{', '\\', 'r', 't', 'f', '1', '}'});
    struct Case {
        const char* locale;
        const char* name;
        bool accepted;
    };
    // After two accepted rows each row breaks one rule: a climb out of the folder, a subfolder, a
    // leading dot, an extension that is not accepted, no extension, a path as the locale, an empty
    // locale and an empty name.
    const Case cases[] = {
        {"en_GB", "Warranty.rtf", true},      {"de", "Terms of Service.html", true},
        {"en_GB", "../Warranty.rtf", false},  {"en_GB", "a/Warranty.rtf", false},
        {"en_GB", ".Warranty.rtf", false},    {"en_GB", "Warranty.sh", false},
        {"en_GB", "Warranty", false},         {"../../etc", "Warranty.rtf", false},
        {"", "Warranty.rtf", false},          {"en_GB", "", false},
    };
    for (const Case& c : cases) {
        bool saved = callBool("saveDocumentationData_withLocalizedName_forLocale_toFileNamed_completionBlock_",
                              {data, Value("Warranty"), Value(c.locale), Value(c.name)});
        EXPECT_EQ(saved, c.accepted) << c.locale << " / " << c.name;
    }
    EXPECT_EQ(root.read("/var/lib/arvenel/documentation/en_GB/Warranty.rtf"), "{\\rtf1}");
    // The localized name passed with the data is kept in a list beside the files of that locale.
    EXPECT_NE(root.read("/var/lib/arvenel/documentation/en_GB/names.plist").find("Warranty"), std::string::npos);
    EXPECT_FALSE(root.exists("/etc/Warranty.rtf"));
    // No data: nothing to save.
    EXPECT_FALSE(callBool("saveDocumentationData_withLocalizedName_forLocale_toFileNamed_completionBlock_",
                          {Value(), Value(), Value("en"), Value("Warranty.rtf")}));
}

TEST_F(SysadminDaemonTest, OnlyTheDataFilesTheDaemonWorksOutCanBeRemoved) {
    // The user is made in the test's own process, without asking the daemon, because the test
    // needs ada's home and not the creation call.
    services::sysadmin::UserAccounts accounts;
    ipc::SecretDictionary ada(Dictionary{{"kUserName", Value("ada")}});
    ada.setSecret("kPassword", Secret("pw"));
    ASSERT_EQ(accounts.createUser(ada), 501u);
    const std::string systemFile = "/data/Incompatible Software/IncompatibleAppsList.plist";
    const std::string homeFile = "/home/ada/Incompatible Software/IncompatibleAppsList.plist";
    root.write(systemFile, "system");
    root.write(homeFile, "home");
    root.write("/etc/important", "keep");
    const std::string member = "removeIncompatibleApplicationDataFileAtRoot_reply_";

    EXPECT_FALSE(callBool(member, {Value("file:///etc/important")}));
    // This one starts inside the allowed folder, but its two parent steps undo Incompatible
    // Software and data, which leaves /etc/important.
    EXPECT_FALSE(callBool(member, {Value("file:///data/Incompatible%20Software/../../etc/important")}));
    // The right file, but given as a bare path and not as a file URL.
    EXPECT_FALSE(callBool(member, {Value("/data/Incompatible Software/IncompatibleAppsList.plist")}));
    // The path part is right, but the scheme and the host are not those of a local file.
    EXPECT_FALSE(callBool(member, {Value("http://example.com/data/Incompatible%20Software/IncompatibleAppsList.plist")}));
    EXPECT_TRUE(root.exists("/etc/important"));

    // %20 stands for the space in the folder's name, so the URL has to be decoded before it is
    // compared or opened.
    EXPECT_TRUE(callBool(member, {Value("file:///data/Incompatible%20Software/IncompatibleAppsList.plist")}));
    EXPECT_FALSE(root.exists(systemFile));

    // A link planted in the home in place of the folder is not followed.
    std::filesystem::remove_all(root / "/home/ada/Incompatible Software");
    // The file behind the link has exactly the name the daemon looks for, so following the link
    // would find and delete it.
    root.write("/elsewhere/IncompatibleAppsList.plist", "not this one");
    // A link cannot be made where something already exists, so the real folder had to be removed
    // first.
    std::filesystem::create_directory_symlink(root / "/elsewhere", root / "/home/ada/Incompatible Software");
    EXPECT_FALSE(callBool(member, {Value("file:///home/ada/Incompatible%20Software/IncompatibleAppsList.plist")}));
    EXPECT_TRUE(root.exists("/elsewhere/IncompatibleAppsList.plist"));
}

// Only the file the migration left is removed: a regular file owned by root
// (the system's) or by the home's user. A link at the file's place, or a file
// someone else put there, answers NO and stays.
TEST_F(SysadminDaemonTest, ADataFileIsRemovedOnlyWhenItIsARegularFileOfItsOwner) {
    if (::geteuid() != 0) GTEST_SKIP() << "giving files to other users needs root";
    services::sysadmin::UserAccounts accounts;
    ipc::SecretDictionary ada(Dictionary{{"kUserName", Value("ada")}});
    ada.setSecret("kPassword", Secret("pw"));
    ASSERT_EQ(accounts.createUser(ada), 501u);
    const std::string systemFile = "/data/Incompatible Software/IncompatibleAppsList.plist";
    const std::string homeFile = "/home/ada/Incompatible Software/IncompatibleAppsList.plist";
    const Value systemURL("file:///data/Incompatible%20Software/IncompatibleAppsList.plist");
    const Value homeURL("file:///home/ada/Incompatible%20Software/IncompatibleAppsList.plist");
    const std::string member = "removeIncompatibleApplicationDataFileAtRoot_reply_";
    // lchown acts on the path itself and not on what a link points to. The group is 20 in every
    // case, so only the owning user varies.
    auto give = [&](const std::string& path, uid_t uid) { ASSERT_EQ(::lchown((root / path).c_str(), uid, 20), 0); };

    // A link at the last component, to a file of the right owner.
    root.write("/srv/keep.plist", "keep");
    std::filesystem::create_directories(root / "/data/Incompatible Software");
    std::filesystem::create_symlink(root / "/srv/keep.plist", root / systemFile);
    EXPECT_FALSE(callBool(member, {systemURL}));
    EXPECT_TRUE(std::filesystem::is_symlink(root / systemFile));
    EXPECT_TRUE(root.exists("/srv/keep.plist"));
    // Without this the loop below would find the link at the system file's place instead of
    // writing a regular file there.
    std::filesystem::remove(root / systemFile);

    struct Case {
        // path and url refer to the strings and values declared above, which outlive the loop, so
        // the cases copy nothing.
        const std::string& path;
        const Value& url;
        uid_t owner;
        bool removed;
    };
    // Each place has one right owner: 501 is wrong for the system's file, and 0 is wrong for the
    // file in ada's home even though it is root. The refused cases come before the accepted one
    // for each file.
    for (const Case& c : {Case{systemFile, systemURL, 501, false}, Case{homeFile, homeURL, 0, false},
                          Case{homeFile, homeURL, 502, false}, Case{systemFile, systemURL, 0, true},
                          Case{homeFile, homeURL, 501, true}}) {
        SCOPED_TRACE(c.path + " of " + std::to_string(c.owner));
        // A file refused in an earlier case is still there, so it is written and given its owner
        // again for each case.
        root.write(c.path, "<plist/>");
        give(c.path, c.owner);
        EXPECT_EQ(callBool(member, {c.url}), c.removed);
        EXPECT_EQ(root.exists(c.path), !c.removed);
    }
    // Only the file goes; the folders stay even when that leaves them empty.
    EXPECT_TRUE(std::filesystem::is_directory(root / "/home/ada/Incompatible Software"));
    EXPECT_TRUE(std::filesystem::is_directory(root / "/data/Incompatible Software"));
}

TEST_F(SysadminDaemonTest, ShutdownRestartAndUserSwitchAreRecordedInTheSandbox) {
    // The user switch below needs an account that exists, which will be uid 501.
    services::sysadmin::UserAccounts accounts;
    ipc::SecretDictionary ada(Dictionary{{"kUserName", Value("ada")}});
    ada.setSecret("kPassword", Secret("pw"));
    ASSERT_EQ(accounts.createUser(ada), 501u);
    EXPECT_TRUE(callBool("shutdown_", {}));
    EXPECT_TRUE(callBool("restart_", {}));
    EXPECT_TRUE(callBool("terminateDrummetSessionTransitioningToUID_withCompletionBlock_", {std::uint32_t{501}}));
    // No user has uid 777, so there is no session to move to and nothing may be logged.
    EXPECT_FALSE(callBool("terminateDrummetSessionTransitioningToUID_withCompletionBlock_", {std::uint32_t{777}}));
    std::string actions = root.read("/var/log/arvenel/actions.jsonl");
    EXPECT_NE(actions.find("\"action\":\"shutdown\""), std::string::npos);
    EXPECT_NE(actions.find("\"action\":\"restart\""), std::string::npos);
    EXPECT_NE(actions.find("\"action\":\"userSwitch\""), std::string::npos);
    // One line is written for each accepted action. Shutdown, restart and the switch to 501 make
    // three, and the refused 777 adds none.
    EXPECT_EQ(std::count(actions.begin(), actions.end(), '\n'), 3);
    // With no account to move to, the setup session ends at the login window.
    EXPECT_TRUE(callBool("terminateDrummetSessionTransitioningToUID_withCompletionBlock_", {std::uint32_t{2147483647}}));
    // 2147483647 belongs to no user either, yet it is accepted where 777 was refused, and it is
    // logged as a teardown and not as a user switch.
    actions = root.read("/var/log/arvenel/actions.jsonl");
    EXPECT_NE(actions.find("\"action\":\"sessionTeardown\""), std::string::npos);
    EXPECT_EQ(std::count(actions.begin(), actions.end(), '\n'), 4);
}

}  // namespace

namespace {

// Reads the verifier of uid 248 from the database in the test's own process. An empty result can
// mean that the users could not be read, that there is no such user, or that its verifier is
// empty, so a caller that needs a real one has to check for that.
std::string setupUserVerifier() {
    auto users = directory::UserDatabase::users();
    if (!users) return {};
    for (const auto& user : *users)
        if (user.uid == 248) return user.passwordVerifier;
    return {};
}

}  // namespace

// The setup password's verifier is a slow hash: the daemon makes it once, as
// it starts, and every later operation reuses it instead of hashing again.
TEST_F(SysadminDaemonTest, ThePreSetupTasksReuseTheSessionsOneVerifier) {
    // The tasks have to run first, since the test reads the setup user's verifier from the
    // database right after them.
    ASSERT_TRUE(callBool("prePelwickTasks_", {}));
    const std::string first = setupUserVerifier();
    // Two empty strings would compare equal, so the checks below prove something only if the first
    // verifier is not empty.
    ASSERT_FALSE(first.empty());

    auto outcome = call("getDrummetPassword_", {}, {WireType::SecretString});
    auto* reply = std::get_if<Arguments>(&outcome);
    ASSERT_NE(reply, nullptr);
    const auto password = std::get<std::optional<Secret>>(reply->at(0));
    ASSERT_TRUE(password.has_value());
    // Ties the stored verifier to the password the daemon hands out; comparing verifiers alone
    // would show only that they do not change.
    EXPECT_TRUE(directory::PasswordVerifier::verify(*password, first));

    // Preparing again, and answering the password again, keep the very same
    // verifier (a fresh hash would have a fresh salt).
    ASSERT_TRUE(callBool("prePelwickTasks_", {}));
    EXPECT_EQ(setupUserVerifier(), first);
    // The reply is ignored, as only the effect of asking on the stored verifier matters here.
    call("getDrummetPassword_", {}, {WireType::SecretString});
    EXPECT_EQ(setupUserVerifier(), first);

    // After setup the password opens nothing.
    ASSERT_TRUE(callBool("postPelwickTasks_", {}));
    // Passes whether the user is gone or only its verifier has been emptied; either way the
    // password has nothing left to match.
    EXPECT_TRUE(setupUserVerifier().empty());
}
