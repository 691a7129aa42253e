// The first account made end to end with the real services on a private bus:
// the stand-in daemon creates the user, the trampoline binds setup to the new
// user's agent (started as that user), and the tasks before the switch have
// the agent write the picture from the picture editor into the new home under
// its plain file name. The password typed on the pane is in no file under the
// root, no log line and no service's output.

#include "accounts/CreateUserAccountController.h"
#include "accounts/LocalUserAccountManager.h"
#include "accounts/LocalUserCreationFlowItem.h"
#include "daemons/HXSAConnection.h"
#include "daemons/HXUTConnection.h"
#include "flow/prelogin/PreloginTasksManager.h"
#include "flow/prelogin/ShippedPreloginRules.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/StringTable.h"
#include "AccountsTestUsers.h"
#include "support/PaneHarness.h"

#include "ChildProcess.h"
#include "PrivateBus.h"

#include "accounts/AccountsTestLog.h"
#include "accounts/AccountsTestPane.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

using testing_support::PaneHarness;
using Action = PelwickWindowControllerFlowCompletionAction;

constexpr const char* kPassword = "correct horse battery";
// The first uid the daemon hands out on an empty directory.
constexpr std::uint32_t kNewUID = 501;

std::string contentsOf(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The bus refuses a uid it cannot resolve, and the new user exists only in
// the test's directory: the bus (and every service) resolves users through
// passwd and group files of the test's own, which add the new user to the
// computer's. Set before the bus starts; undone afterwards.
class NewUserResolvable {
public:
    NewUserResolvable() {
        char pattern[] = "/tmp/acct-nss-XXXXXX";
        if (!::mkdtemp(pattern)) return;
        folder_ = pattern;
        const auto wrapper = wrapperLibrary();
        if (!wrapper) return;
        std::ofstream(folder_ / "passwd") << contentsOf("/etc/passwd") << "adalovelace:x:" << kNewUID << ":20::/home/"
                                          << "adalovelace:/usr/sbin/nologin\n";
        std::ofstream(folder_ / "group") << contentsOf("/etc/group");
        ::chmod(folder_.c_str(), 0755);
        ::chmod((folder_ / "passwd").c_str(), 0644);
        ::chmod((folder_ / "group").c_str(), 0644);
        remember("LD_PRELOAD", wrapper->string());
        // A sanitizer build's runtime wants to be the first library loaded;
        // the wrapper only answers user lookups, so it may come first.
        const char* sanitizer = ::getenv("ASAN_OPTIONS");
        remember("ASAN_OPTIONS", std::string(sanitizer && *sanitizer ? std::string(sanitizer) + ":" : "") +
                                     "verify_asan_link_order=0");
        remember("NSS_WRAPPER_PASSWD", (folder_ / "passwd").string());
        remember("NSS_WRAPPER_GROUP", (folder_ / "group").string());
        usable_ = true;
    }
    ~NewUserResolvable() {
        for (const auto& [name, previous] : previous_) {
            if (previous)
                ::setenv(name.c_str(), previous->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
        std::error_code ignored;
        if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
    }
    bool usable() const { return usable_; }

private:
    static std::optional<std::filesystem::path> wrapperLibrary() {
        for (const char* candidate :
             {"/usr/lib/x86_64-linux-gnu/libnss_wrapper.so", "/usr/lib/aarch64-linux-gnu/libnss_wrapper.so"})
            if (std::filesystem::exists(candidate)) return std::filesystem::path(candidate);
        return std::nullopt;
    }
    void remember(const std::string& name, const std::string& value) {
        const char* previous = ::getenv(name.c_str());
        previous_.emplace_back(name, previous ? std::optional<std::string>(previous) : std::nullopt);
        ::setenv(name.c_str(), value.c_str(), 1);
    }

    std::filesystem::path folder_;
    std::vector<std::pair<std::string, std::optional<std::string>>> previous_;
    bool usable_ = false;
};

struct CreateAccountWithAgentTest : ::testing::Test {
    NewUserResolvable resolvable;
    ipc_testing::PrivateBus bus;
    PaneHarness harness;
    std::unique_ptr<ipc_testing::ChildProcess> daemon;
    std::unique_ptr<ipc_testing::ChildProcess> trampoline;
    std::shared_ptr<LocalUserAccountManager> manager = std::make_shared<LocalUserAccountManager>();

    void SetUp() override {
        if (::geteuid() != 0) GTEST_SKIP() << "the agent runs as the new user only when the trampoline is root";
        if (!resolvable.usable()) GTEST_SKIP() << "libnss-wrapper is not installed";
        ASSERT_TRUE(bus.running()) << "dbus-daemon did not start";
        platform::StringTable::setResourceRoot(std::filesystem::path(ARVENEL_SOURCE_DIR) / "resources");
        platform::StringTable::clearCache();
        accounts_testing::writeEmptyDirectory(harness.root);
        // A first-boot session: the trampoline serves the newest local user.
        harness.root.write("/var/lib/arvenel/services/corvane.hxsystemadministration.plist",
                           platform::plist::serialize(platform::Value::dictionary({{"DrummetUser",
                                                                                   platform::Value::dictionary(
                                                                                       {{"PrimaryType", 0},
                                                                                        {"SecondaryType", 0},
                                                                                        {"TargetUID", 0}})}})));
        const std::string rootPath = harness.root.path().string();
        openRootToTheNewUsersAgent();
        daemon = start({ipc_testing::PrivateBus::buildPath("bin/hxsystemadministrationd"), "--root", rootPath});
        trampoline = start({ipc_testing::PrivateBus::buildPath("bin/hxusertrampolined"), "--root", rootPath});
        ASSERT_TRUE(daemon && trampoline);

        auto client = std::make_shared<HXSAConnection>();
        harness.neighbours.adjustFactories = [client, manager = manager](SetupStateManagerFactories& factories) {
            factories.systemAdministration = [client](auto&&...) { return client; };
            // The state object finds the agent's user through the account the pane makes.
            factories.localUserAccountManager = [manager] { return manager; };
            factories.userAgent = [](std::uint32_t uid) { return HXUTConnection::initWithUID(uid); };
            factories.preloginTasksManager = [] {
                PreloginTasksManager::Options options;
                options.rules = shippedPreloginRules();
                return std::make_shared<PreloginTasksManager>(std::move(options));
            };
        };
        // The new user's own setup run is not started here.
        manager->setReadyWait([](std::uint32_t, std::chrono::seconds) { return true; });
    }

    // The new user's agent gives up root before it serves: what a sandbox's
    // preparation does for a known user, done here before the user exists
    // (folders from the root down to the directory and the homes searchable
    // and readable, never writable, by everyone; the verifier file stays
    // root-only).
    void openRootToTheNewUsersAgent() {
        std::filesystem::create_directories(harness.root / "/home");
        std::filesystem::create_directories(harness.root / "/var/lib/arvenel/services");
        for (const char* folder : {"/", "/var", "/var/lib", "/var/lib/arvenel", "/var/lib/arvenel/directory",
                                   "/var/lib/arvenel/services", "/home"})
            ::chmod((harness.root / folder).c_str(), 0755);
        ::chmod((harness.root / "/var/lib/arvenel/directory/users.plist").c_str(), 0644);
    }

    std::unique_ptr<ipc_testing::ChildProcess> start(std::vector<std::string> arguments) {
        auto child = std::make_unique<ipc_testing::ChildProcess>(
            ipc_testing::ChildProcess::Options{std::move(arguments), {}, std::nullopt, true});
        if (!child->waitForOutput("ready", std::chrono::seconds(10))) {
            ADD_FAILURE() << child->output();
            return nullptr;
        }
        return child;
    }

    std::string logText() const {
        std::string text;
        for (const auto& line : harness.capture.texts()) text += line + "\n";
        return text;
    }

    bool showPane() { return accounts_testing::showCreateAccountPane(harness, manager); }
};

TEST_F(CreateAccountWithAgentTest, TheNewUsersAgentWritesThePictureAndThePasswordIsNowhere) {
    ASSERT_TRUE(showPane());
    ASSERT_TRUE(harness.type("fullNameField", "Ada Lovelace"));
    ASSERT_TRUE(harness.type("password", kPassword));
    ASSERT_TRUE(harness.type("passwordVerify", kPassword));
    ASSERT_TRUE(harness.type("passwordHint", "stable"));
    // What the picture editor hands back: the picture and where it belongs,
    // given as a path of which only the plain file name may cross.
    const platform::Data picture{0xFF, 0xD8, 0xFF, 0xE0, 'p', 'i', 'c'};
    manager->setContactsUserPicture(picture, std::string("../../elsewhere/ContactPicture.jpeg"));

    ASSERT_TRUE(harness.press(PaneHarness::kContinueButton));
    ASSERT_TRUE(harness.pumpUntil([&] { return harness.completions() >= 1; }, std::chrono::seconds(60)));
    EXPECT_EQ(harness.completion(), Action::Quit);

    const auto created = manager->createdUser();
    ASSERT_TRUE(created.has_value());
    EXPECT_EQ(created->userID, kNewUID);
    const auto pictures = harness.root / "/home/adalovelace/.config/arvenel/pictures";
    const auto written = pictures / "ContactPicture.jpeg";
    ASSERT_TRUE(std::filesystem::exists(written)) << logText() << trampoline->output();
    EXPECT_EQ(contentsOf(written), std::string(picture.begin(), picture.end()));
    struct stat info {};
    ASSERT_EQ(::stat(written.c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, kNewUID) << "written by the new user's agent";
    EXPECT_FALSE(std::filesystem::exists(harness.root / "/home/elsewhere"));
    EXPECT_TRUE(harness.capture.contains("Wrote per user state with success: 1"));

    for (const auto& entry : std::filesystem::recursive_directory_iterator(harness.root.path())) {
        if (!entry.is_regular_file()) continue;
        EXPECT_EQ(contentsOf(entry.path()).find(kPassword), std::string::npos) << entry.path();
    }
    EXPECT_FALSE(accounts_testing::anyLineContains(harness.capture, kPassword));
    EXPECT_EQ(daemon->output().find(kPassword), std::string::npos);
    EXPECT_EQ(trampoline->output().find(kPassword), std::string::npos);
}

}  // namespace
