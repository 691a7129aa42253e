// A user creation cut short by the daemon's death at each of its steps, as
// processes on a private bus: the daemon is made to stop dead at a named
// failure point, started again, and then the user database and the homes
// agree (no user without a home, no home without a user but the dated
// moved-aside ones, no temporary home, no note of the creation), and the same
// creation made again succeeds.

#include "ChildProcess.h"
#include "PrivateBus.h"
#include "support/TempRoot.h"

#include "platform/directory/UserDatabase.h"
#include "platform/fs/Root.h"
#include "platform/ipc/ServiceConnection.h"
#include "platform/services/sysadmin/CreationFailurePoint.h"
#include "platform/services/sysadmin/CreationJournal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <variant>

using namespace platform;
using namespace platform::ipc;
using ipc_testing::ChildProcess;
using ipc_testing::PrivateBus;
using platform::directory::UserDatabase;
using platform::services::sysadmin::CreationFailurePoint;
using platform::services::sysadmin::CreationJournal;

namespace {

SecretDictionary userInfo(const std::string& name) {
    SecretDictionary info({{"kUserName", Value(name)}, {"kUserFullName", Value(name + " Person")}});
    info.setSecret("kPassword", Secret("pw " + name));
    return info;
}

class CreationCrashTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(bus.running()); }

    std::unique_ptr<ChildProcess> startDaemon(const std::string& failAt = {}) {
        std::vector<std::pair<std::string, std::string>> environment;
        if (!failAt.empty()) environment.emplace_back(CreationFailurePoint::kVariable, failAt);
        auto daemon = std::make_unique<ChildProcess>(ChildProcess::Options{
            {PrivateBus::buildPath("bin/hxsystemadministrationd"), "--root", root.path().string()},
            environment, std::nullopt, true});
        EXPECT_TRUE(daemon->waitForOutput("ready", std::chrono::seconds(10))) << daemon->output();
        return daemon;
    }

    // The reply's values, or the error (the daemon died before answering).
    std::variant<Arguments, Error> call(const std::string& member, Arguments arguments,
                                        std::vector<WireType> replyTypes) {
        ServiceConnection connection{{"corvane.hxsystemadministration", "/corvane/hxsystemadministration",
                                      "corvane.HXSAProtocol", "", 0}};
        connection.resume();
        std::variant<Arguments, Error> outcome = Error("test", -1);
        connection.sendSynchronously(Call{member, std::move(arguments), std::move(replyTypes), std::chrono::seconds(30)},
                                     [&](Arguments reply) { outcome = std::move(reply); },
                                     [&](const Error& error) { outcome = error; });
        return outcome;
    }

    std::variant<Arguments, Error> create(const std::vector<std::string>& names) {
        if (names.size() == 1)
            return call("createUserWithInfo_completionBlock_", {userInfo(names.front())}, {WireType::UInt32});
        std::vector<SecretDictionary> users;
        for (const auto& name : names) users.push_back(userInfo(name));
        return call("createVornelUsersWithInfo_completionBlock_", {std::move(users)},
                    {WireType::Bool, WireType::Bool});
    }

    static bool succeeded(const std::variant<Arguments, Error>& outcome) {
        const auto* reply = std::get_if<Arguments>(&outcome);
        if (!reply || reply->empty()) return false;
        if (const auto* uid = std::get_if<std::uint32_t>(&reply->at(0))) return *uid != 0;
        return std::get<bool>(reply->at(0));
    }

    // The database and the homes agree.
    void expectAgreement() {
        auto users = UserDatabase::users();
        ASSERT_TRUE(users.has_value());
        for (const auto& user : *users) {
            EXPECT_TRUE(std::filesystem::is_directory(std::filesystem::symlink_status(root / user.home)))
                << user.shortName << " has no home";
        }
        if (!root.exists("/home")) return;
        for (const auto& entry : std::filesystem::directory_iterator(root / "/home")) {
            const std::string name = entry.path().filename().string();
            const bool ofAUser = std::any_of(users->begin(), users->end(),
                                             [&](const auto& user) { return user.home == "/home/" + name; });
            EXPECT_TRUE(ofAUser || name.find("~moved-aside-") != std::string::npos) << name << " is a home of no user";
        }
        EXPECT_FALSE(std::filesystem::exists(CreationJournal::path()));
    }

    testing_support::TempRoot root;
    PrivateBus bus;
};

TEST_F(CreationCrashTest, ACreationCutShortAtAnyStepIsUndoneAtTheNextStartAndCanBeMadeAgain) {
    struct Case {
        const char* step;
        std::vector<std::string> users;
        bool leftover;  // an empty folder of no user waits at the first user's name
    };
    const Case cases[] = {
        {"after-home", {"ada"}, false},
        {"after-record", {"ada"}, false},
        {"after-record", {"ada"}, true},
        {"after-home", {"ada", "bob"}, false},
        {"after-record", {"ada", "bob"}, false},
        {"between-users", {"ada", "bob"}, false},
        {"between-users", {"ada", "bob"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.step) + " with " + std::to_string(c.users.size()) + " user(s)" +
                     (c.leftover ? " and a leftover folder" : ""));
        if (c.leftover) std::filesystem::create_directories(root / ("/home/" + c.users.front()));
        {
            auto dying = startDaemon(c.step);
            EXPECT_FALSE(succeeded(create(c.users)));
            EXPECT_EQ(dying->wait(std::chrono::seconds(10)), CreationFailurePoint::kExitStatus) << dying->output();
        }
        // What the creation had made so far is still there for the next start to find.
        const bool begun = std::filesystem::exists(CreationJournal::path());
        EXPECT_TRUE(begun);

        auto daemon = startDaemon();
        expectAgreement();
        for (const auto& name : c.users) EXPECT_FALSE(UserDatabase::userWithShortName(name)) << name;
        EXPECT_TRUE(succeeded(create(c.users)));
        expectAgreement();
        for (const auto& name : c.users) EXPECT_TRUE(UserDatabase::userWithShortName(name)) << name;

        // The next case starts from a machine without these users.
        daemon.reset();
        std::filesystem::remove_all(root / "/home");
        std::filesystem::remove_all(UserDatabase::folder());
    }
}

TEST_F(CreationCrashTest, AFailurePointIsIgnoredOutsideASandbox) {
    // Under "/" the named step is only a step: this process goes on.
    const auto previous = platform::fs::root();
    ::setenv(CreationFailurePoint::kVariable, "after-home", 1);
    platform::fs::setRoot("/");
    CreationFailurePoint::reached(CreationFailurePoint::Step::AfterHome);
    platform::fs::setRoot(previous);
    ::unsetenv(CreationFailurePoint::kVariable);
    SUCCEED();
}

}  // namespace
