// The switch to a user created at first boot, followed in a sandbox as a
// machine follows it: this test plays the first-boot run's account commit
// with the real account manager, through the real daemon client and the new
// user's real agent client, on the bus of a started sandbox. The daemon
// creates the user and records the fast user switch; the sandbox's follower
// then starts the application as that user, in its per-user run resumed
// after the change of session, whose ready notice releases the waiting
// first-boot side so that it may quit.

#include "SandboxSession.h"

#include "accounts/LocalUserAccountManager.h"
#include "daemons/HXSAConnection.h"
#include "daemons/HXUTConnection.h"
#include "flow/state/SetupStateManager.h"
#include "platform/fs/Root.h"
#include "support/FakeNeighbours.h"
#include "support/fakes/FakeFrankenDrummetManager.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <optional>
#include <string>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

bool processRuns(pid_t pid) {
    std::string stat;
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::getline(in, stat);
    const auto close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
}

// The process-wide settings this test points at the sandbox, put back after it.
class SandboxProcessSettings {
public:
    explicit SandboxProcessSettings(const SandboxSession& sandbox) : previousRoot_(platform::fs::root()) {
        std::string address = sandbox.read("bus-address");
        while (!address.empty() && (address.back() == '\n' || address.back() == '\r')) address.pop_back();
        if (const char* bus = std::getenv("DBUS_SYSTEM_BUS_ADDRESS")) previousBus_ = bus;
        ::setenv("DBUS_SYSTEM_BUS_ADDRESS", address.c_str(), 1);
        platform::fs::setRoot(sandbox.root());
    }
    ~SandboxProcessSettings() {
        platform::fs::setRoot(previousRoot_);
        if (previousBus_) ::setenv("DBUS_SYSTEM_BUS_ADDRESS", previousBus_->c_str(), 1);
        else ::unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    }

private:
    fs::path previousRoot_;
    std::optional<std::string> previousBus_;
};

// Creates a user through the daemon client (which waits for the reply); its
// uid, 0 when the daemon refused.
std::uint32_t createUser(HXSAConnection& daemon, const std::string& name, const platform::Secret& password) {
    platform::ipc::SecretDictionary info;
    info.setValue("kUserName", platform::Value(name));
    info.setValue("kUserFullName", platform::Value(name));
    info.setValue("kAdministrator", platform::Value(true));
    info.setValue("kDW", platform::Value(false));
    info.setSecret("kPassword", password);
    std::uint32_t uid = 0;
    daemon.createUserWithInfo(info, [&uid](std::uint32_t made) { uid = made; });
    return uid;
}

bool fastUserSwitch(HXSAConnection& daemon, std::uint32_t uid, const platform::Secret& password, bool demoUser) {
    bool switched = false;
    daemon.performFastUserSwitchToLocallyCreatedUserWithUID(uid, password, demoUser,
                                                            [&switched](bool done) { switched = done; });
    return switched;
}

TEST(SandboxUserSwitch, TheCreatedUsersOwnRunStartsAfterTheSwitchAndItsReadyNoticeLetsTheFirstBootRunQuit) {
    if (!fs::exists(fs::path(SANDBOX_BIN_DIR) / "arvenel")) GTEST_SKIP() << SANDBOX_BIN_DIR "/arvenel is not built";
    SandboxSession sandbox("first-boot-account");
    sandbox.setRunTimeout(120s);
    ASSERT_EQ(sandbox.step("prepare", 60s).status, 0);
    auto started = sandbox.step("start", 60s);
    ASSERT_EQ(started.status, 0) << started.output;
    SandboxProcessSettings settings(sandbox);

    // The first-boot run's side: its account manager over the real daemon
    // client and, once the user exists, that user's real agent client.
    testing_support::FakeNeighbours neighbours = testing_support::FakeNeighbours::all();
    auto manager = std::make_shared<LocalUserAccountManager>();
    auto daemonClient = std::make_shared<HXSAConnection>();
    neighbours.adjustFactories = [manager, daemonClient](SetupStateManagerFactories& factories) {
        factories.systemAdministration = [daemonClient](auto&&...) { return daemonClient; };
        factories.userAgent = [](std::uint32_t uid) -> std::shared_ptr<HXUAProtocol> {
            return HXUTConnection::initWithUID(uid);
        };
        factories.localUserAccountManager = [manager](auto&&...) { return manager; };
    };
    auto state = neighbours.makeState(HXPrimaryType::Pelwick, HXSecondaryType::None);
    auto lifecycle = std::make_shared<fakes::FakeFrankenDrummetManager>();
    state->setDrummetManager(lifecycle);
    manager->setSetupStateManager(state.get());
    manager->setUserName("ada");
    manager->setFullName("Ada Quill");
    manager->setPassword(platform::Secret("quill-switch-1"));
    manager->setShouldCreateUser(true);

    // Creation, the switch, the record handed over and the wait for the new
    // run's ready notice (at most the manager's own 300 s; the sandbox kills
    // that run after 120 s).
    auto applied = std::async(std::launch::async, [manager] {
        PelwickErrorAlertDictionary error;
        return manager->applySettings(error);
    });
    const bool answered = applied.wait_for(200s) == std::future_status::ready;
    const std::string log = sandbox.read("/var/log/arvenel/arvenel.log");
    const auto user = manager->createdUser();
    ASSERT_TRUE(user.has_value()) << log;
    const std::string uid = std::to_string(user->userID);
    const std::string userRun = sandbox.read("user-" + uid + ".out");
    ASSERT_TRUE(answered) << "the first-boot side is still waiting\n" << sandbox.read("follower.log") << userRun;
    EXPECT_TRUE(applied.get()) << log << sandbox.read("follower.log") << userRun;
    EXPECT_TRUE(lifecycle->okToQuit()) << "the ready notice did not let the first-boot side quit";
    EXPECT_TRUE(lifecycle->isQuittingPostUserAccountCreation());

    // The machine recorded the switch, and the follower made the user known
    // and ran setup as that user, resumed after the change of session.
    EXPECT_TRUE(contains(sandbox.read("/var/log/arvenel/actions.jsonl"), "\"fastUserSwitch\"")) << sandbox.read("/var/log/arvenel/actions.jsonl");
    EXPECT_TRUE(contains(sandbox.read("passwd"), "ada:x:" + uid + ":")) << sandbox.read("passwd");
    if (!fs::exists("/run/systemd/journal/socket")) {
        EXPECT_TRUE(contains(userRun, "Starting Arvenel with uid " + uid + "\u2026")) << userRun;
    }
    EXPECT_TRUE(contains(log, "Running as MiniDrummet")) << log;
    EXPECT_TRUE(contains(log, "Secondary mode switching to resume post user session change")) << log;
    EXPECT_TRUE(contains(log, "Posting MiniDrummet ready")) << log;
    // Its pictures sit beside the first-boot run's, under names of their own.
    EXPECT_TRUE(SandboxSession::waitUntil(
        [&] {
            for (const fs::path& picture : sandbox.pictures())
                if (picture.filename().string().rfind("user-" + uid + "-state-", 0) == 0) return true;
            return false;
        },
        30s))
        << "no picture of the new user's run in " << sandbox.folder();
    sandbox.keepPictures("user-switch");

    // `stop` ends the new user's run with everything else.
    const auto recorded = sandbox.recordedPid("user-" + uid + "-run");
    ASSERT_TRUE(recorded.has_value()) << sandbox.read("pids");
    const pid_t run = *recorded;
    EXPECT_TRUE(processRuns(run)) << "the new user's run ended by itself";
    ASSERT_EQ(sandbox.step("stop", 60s).status, 0);
    EXPECT_TRUE(SandboxSession::waitUntil([&] { return !processRuns(run); }, 10s)) << "the new user's run survived stop";
}

}  // namespace

namespace {

// A switch to a demonstration user is left alone: a retail unit switches to
// its demonstration users without any setup run of theirs. The switches are
// followed in the order they were recorded, so once the later switch to a
// regular user has started that user's run, the earlier one was passed over.
TEST(SandboxUserSwitch, ASwitchToADemonstrationUserStartsNoRunOfItsOwn) {
    if (!fs::exists(fs::path(SANDBOX_BIN_DIR) / "arvenel")) GTEST_SKIP() << SANDBOX_BIN_DIR "/arvenel is not built";
    SandboxSession sandbox("first-boot-account");
    sandbox.setRunTimeout(60s);
    ASSERT_EQ(sandbox.step("prepare", 60s).status, 0);
    auto started = sandbox.step("start", 60s);
    ASSERT_EQ(started.status, 0) << started.output;
    SandboxProcessSettings settings(sandbox);

    auto daemon = std::make_shared<HXSAConnection>();
    const platform::Secret password("demo-switch-1");
    const std::uint32_t demo = createUser(*daemon, "demo", password);
    const std::uint32_t ada = createUser(*daemon, "ada", password);
    ASSERT_NE(demo, 0u);
    ASSERT_NE(ada, 0u);
    // The demonstration user has a record too, so that a run of its own,
    // were it wrongly started, would not wait for one and would come first.
    const fs::path demoPreferences = sandbox.root() / "home/demo/.config/arvenel/preferences";
    fs::create_directories(demoPreferences);
    std::ofstream(demoPreferences / "corvane.Arvenel.plist")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
           "<key>MiniDrummetLaunchReason</key><integer>12</integer></dict></plist>\n";
    ASSERT_TRUE(fastUserSwitch(*daemon, demo, password, true));

    // Ada, the newest user, gets her record as the first-boot run hands it over.
    auto agent = HXUTConnection::initWithUID(ada);
    ASSERT_TRUE(agent) << "the trampoline did not bind Ada's agent";
    auto written = std::make_shared<std::promise<bool>>();
    agent->writeHXPerUserState(platform::Value::dictionary({{"MiniDrummetLaunchReason", platform::Value(12)}}),
                               [written](bool success) { written->set_value(success); });
    auto answer = written->get_future();
    ASSERT_EQ(answer.wait_for(60s), std::future_status::ready);
    ASSERT_TRUE(answer.get());
    ASSERT_TRUE(fastUserSwitch(*daemon, ada, password, false));

    const std::string adaRun = "user-" + std::to_string(ada) + "-run";
    EXPECT_TRUE(SandboxSession::waitUntil([&] { return sandbox.recordedPid(adaRun).has_value(); }, 60s))
        << sandbox.read("follower.log");
    EXPECT_FALSE(sandbox.recordedPid("user-" + std::to_string(demo) + "-run").has_value()) << sandbox.read("pids");
    EXPECT_TRUE(sandbox.read("user-" + std::to_string(demo) + ".out").empty());
    // Both users are known to the bus: they were made known when created.
    EXPECT_TRUE(contains(sandbox.read("passwd"), "demo:x:" + std::to_string(demo) + ":")) << sandbox.read("passwd");
}

}  // namespace
