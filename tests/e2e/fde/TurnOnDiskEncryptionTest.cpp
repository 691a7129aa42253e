// The disk-encryption offer on the resumed-fde machine, in-process: Ada's
// per-user run after the user switch, her state object over the real
// stand-in daemon and her real agent behind the real trampoline on a private
// bus. She turns encryption on (her password into the sheet), sees the
// recovery key, continues, and the tasks before the first login run to
// their end. The agent then holds a fingerprint of exactly the key she saw,
// the daemon's password policy forbids an empty password, and neither the
// key nor her password is in any file under the root or in anything the
// processes printed or logged.
//
// Declining (Not Now, then Continue in the confirmation) sends no request
// and leaves the policy alone.

#include "ChildProcess.h"
#include "PrivateBus.h"

#include "accounts/AccountsRegistration.h"
#include "accounts/fde/CirrantEnableFDEUpsellViewController.h"
#include "accounts/fde/CirrantEnableFDEWriteDownRecoveryKeyViewController.h"
#include "accounts/fde/CirrantFDEFlowItem.h"
#include "accounts/fde/FDERecoveryKeyFlowItem.h"
#include "accounts/prompt/HXPromptForLocalSecret.h"
#include "app/AppRegistration.h"
#include "cloudaccount/CloudAccountRegistration.h"
#include "daemons/DaemonsRegistration.h"
#include "daemons/HXSAConnection.h"
#include "flow/FlowRegistration.h"
#include "flow/eligibility/HXDiskEncryptionOffer.h"
#include "flow/engine/HXFlowItemRegistry.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/StringTable.h"
#include "platform/localauth/AuthenticationSheet.h"
#include "support/PaneHarness.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <openssl/evp.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <thread>

namespace {

using namespace std::chrono_literals;
using testing_support::PaneHarness;
using Enable = CirrantEnableFDEUpsellViewController;
using Key = CirrantEnableFDEWriteDownRecoveryKeyViewController;
using platform::localauth::AuthenticationSheet;

constexpr std::uint32_t kAda = 501;
constexpr const char* kMachine = "resumed-fde";

std::string contentsOf(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// SHA-256 of the text, as 64 lowercase hexadecimal digits.
std::string sha256Hex(const std::string& text) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_Digest(text.data(), text.size(), digest, &size, EVP_sha256(), nullptr);
    std::string hex;
    for (unsigned int i = 0; i < size; ++i) {
        static const char* digits = "0123456789abcdef";
        hex += digits[digest[i] >> 4];
        hex += digits[digest[i] & 0xF];
    }
    return hex;
}

std::string textOf(const platform::Value& dictionary, std::string_view key) {
    const platform::Value* value = dictionary.find(key);
    return value && value->stringValue() ? *value->stringValue() : std::string();
}

std::optional<bool> flagOf(const platform::Value& dictionary, std::string_view key) {
    const platform::Value* value = dictionary.find(key);
    return value ? value->boolValue() : std::nullopt;
}

// A program of this build, its output and standard error going to `log`
// (a file is never full, as a pipe nobody reads would be).
ipc_testing::ChildProcess::Options service(const std::filesystem::path& log, std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), {"/bin/sh", "-c", "exec \"$0\" \"$@\" >\"$SERVICE_LOG\" 2>&1"});
    return {std::move(arguments), {{"SERVICE_LOG", log.string()}}, std::nullopt, false};
}

// Waits, at most `bound`, until the service said it is ready.
bool waitForReady(const std::filesystem::path& log, std::chrono::seconds bound) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (contentsOf(log).find("ready") == std::string::npos) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

class ResumedFDEMachine : public ::testing::Test {
protected:
    void SetUp() override {
        HXResetDiskEncryptionOfferForTesting();
        HXPromptForLocalSecret::resetCachedLocalSecretForTesting();
        ASSERT_NO_FATAL_FAILURE(prepareRoot());
        ASSERT_NO_FATAL_FAILURE(startBus());
        ASSERT_NO_FATAL_FAILURE(startServices());
        platform::StringTable::setResourceRoot(std::filesystem::path(ARVENEL_SOURCE_DIR) / "resources");
        platform::StringTable::clearCache();
        useShippedManagers();
    }

    void TearDown() override {
        HXResetDiskEncryptionOfferForTesting();
        HXPromptForLocalSecret::resetCachedLocalSecretForTesting();
        if (!sandbox.empty()) std::filesystem::remove_all(sandbox);
    }

    // The root scripts/sandbox makes of the machine description, copied with
    // its owners and modes into the harness's root (the process's root).
    void prepareRoot() {
        std::ifstream description(std::filesystem::path(ARVENEL_SOURCE_DIR) / "resources/machines" /
                                  (std::string(kMachine) + ".json"));
        const auto machine = nlohmann::json::parse(description);
        password = machine.at("users").at(0).at("password").get<std::string>();
        char folder[] = "/tmp/arvenel-fde-XXXXXX";
        ASSERT_NE(::mkdtemp(folder), nullptr);
        sandbox = folder;
        auto [prepared, log] = ipc_testing::ChildProcess::run(
            {{std::string(ARVENEL_SOURCE_DIR) + "/scripts/sandbox", "prepare"},
             {{"MACHINE", kMachine}, {"SANDBOX", sandbox.string()}},
             std::nullopt,
             true},
            60s);
        ASSERT_EQ(prepared, 0) << log;
        auto [copied, copyLog] = ipc_testing::ChildProcess::run(
            {{"cp", "-a", (sandbox / "root").string() + "/.", harness.root.path().string()}, {}, std::nullopt, true},
            30s);
        ASSERT_EQ(copied, 0) << copyLog;
    }

    // The bus admits only users it can look up: Ada is shown to it (and to
    // nothing else) through the sandbox's user files, as scripts/sandbox does.
    void startBus() {
        std::filesystem::path wrapper;
        for (const auto& folder : std::filesystem::directory_iterator("/usr/lib")) {
            if (std::filesystem::exists(folder.path() / "libnss_wrapper.so")) wrapper = folder.path() / "libnss_wrapper.so";
        }
        ASSERT_FALSE(wrapper.empty()) << "libnss-wrapper is not installed (scripts/install-deps)";
        const std::pair<const char*, std::string> lookup[] = {{"LD_PRELOAD", wrapper.string()},
                                                              {"NSS_WRAPPER_PASSWD", (sandbox / "passwd").string()},
                                                              {"NSS_WRAPPER_GROUP", (sandbox / "group").string()}};
        std::vector<std::optional<std::string>> previous;
        for (const auto& [name, value] : lookup) {
            const char* before = std::getenv(name);
            previous.push_back(before ? std::optional<std::string>(before) : std::nullopt);
            ::setenv(name, value.c_str(), 1);
        }
        bus = std::make_unique<ipc_testing::PrivateBus>();
        for (std::size_t i = 0; i < previous.size(); ++i) {
            if (previous[i])
                ::setenv(lookup[i].first, previous[i]->c_str(), 1);
            else
                ::unsetenv(lookup[i].first);
        }
        ASSERT_TRUE(bus->running()) << "dbus-daemon did not start";
    }

    void startServices() {
        const std::string root = harness.root.path().string();
        daemon = std::make_unique<ipc_testing::ChildProcess>(service(
            daemonLog(), {ipc_testing::PrivateBus::buildPath("bin/hxsystemadministrationd"), "--root", root}));
        ASSERT_TRUE(waitForReady(daemonLog(), 10s)) << contentsOf(daemonLog());
        // Ada's agent gives up root: let it reach her files under the root.
        auto [status, output] = ipc_testing::ChildProcess::run(
            {{ipc_testing::PrivateBus::buildPath("bin/hxusertrampolined"), "--root", root, "--prepare-for-uid",
              std::to_string(kAda)},
             {},
             std::nullopt,
             true},
            20s);
        ASSERT_EQ(status, 0) << output;
        // The agents the trampoline starts write where it does.
        trampoline = std::make_unique<ipc_testing::ChildProcess>(
            service(trampolineLog(), {ipc_testing::PrivateBus::buildPath("bin/hxusertrampolined"), "--root", root}));
        ASSERT_TRUE(waitForReady(trampolineLog(), 10s)) << contentsOf(trampolineLog());
    }

    std::filesystem::path daemonLog() const { return sandbox / "daemon.out"; }
    std::filesystem::path trampolineLog() const { return sandbox / "trampoline.out"; }

    // The managers as the shipped program makes them, with a daemon client
    // of this test's own bus.
    void useShippedManagers() {
        auto daemonClient = std::make_shared<HXSAConnection>();
        harness.neighbours.adjustFactories = [daemonClient](SetupStateManagerFactories& factories) {
            AppRegistration::addManagers(factories);
            FlowRegistration::addManagers(factories);
            DaemonsRegistration::addManagers(factories);
            factories.systemAdministration = [daemonClient] { return daemonClient; };
            CloudAccountRegistration::addManagers(factories);
            AccountsRegistration::addManagers(factories);
        };
    }

    // Ada's run after the user switch, at the offer.
    bool startAtTheOffer() {
        auto registry = std::make_shared<HXFlowItemRegistry>();
        registry->registerDescriptor(CirrantFDEFlowItem::descriptor());
        registry->registerDescriptor(FDERecoveryKeyFlowItem::descriptor());
        return harness.start(registry, {HXPrimaryType::MiniDrummet, HXSecondaryType::ResumePostUserSessionChange, kAda}) &&
               harness.waitForIdlePane(Enable::kIdentifier);
    }

    // Until the tasks before the first login answered and the run is ready to exit.
    bool waitForTheEnd() {
        return harness.pumpUntil(
            [&] {
                return harness.capture.contains("Completed prelogin tasks, calling completion") &&
                       harness.capture.contains("Drummet is ready to exit");
            },
            60s);
    }

    platform::Value agentRecord() const {
        auto text = contentsOf(harness.root / "/home/ada/.config/arvenel/preferences/corvane.hxuseragent.plist");
        return text.empty() ? platform::Value() : platform::plist::parse(text).value_or(platform::Value());
    }

    // Every file under the root, and what every process printed or logged,
    // with where it came from. The copy of the machine's description is left
    // out: it was written before the run, and its prose names the machine's
    // test password.
    std::vector<std::pair<std::string, std::string>> everythingWritten() {
        std::vector<std::pair<std::string, std::string>> written;
        const auto description = harness.root / "/etc/arvenel/machine.json";
        for (const auto& entry : std::filesystem::recursive_directory_iterator(harness.root.path())) {
            if (entry.is_regular_file() && !entry.is_symlink() && entry.path() != description)
                written.emplace_back(entry.path().string(), contentsOf(entry.path()));
        }
        written.emplace_back("the daemon's output", contentsOf(daemonLog()));
        written.emplace_back("the trampoline's and the agent's output", contentsOf(trampolineLog()));
        std::string log;
        for (const auto& line : harness.capture.texts()) log += line + "\n";
        written.emplace_back("this process's log", log);
        return written;
    }

    // Declared first, so that they end after the run (the harness) has been torn down.
    std::unique_ptr<ipc_testing::PrivateBus> bus;
    std::unique_ptr<ipc_testing::ChildProcess> daemon;
    std::unique_ptr<ipc_testing::ChildProcess> trampoline;
    PaneHarness harness{testing_support::FakeNeighbours{}};
    std::filesystem::path sandbox;
    std::string password;
};

TEST_F(ResumedFDEMachine, TheKeyShownIsTheKeyTheAgentEnablesWithAndItIsWrittenNowhere) {
    ASSERT_TRUE(startAtTheOffer());
    ASSERT_TRUE(harness.press(PaneHarness::kContinueButton)) << "Turn On";
    ASSERT_TRUE(harness.pumpUntil([&] {
        return harness.driver.exists(AuthenticationSheet::kPasswordField) &&
               harness.driver.isShown(AuthenticationSheet::kPasswordField);
    })) << "the password sheet";
    EXPECT_EQ(harness.driver.text(AuthenticationSheet::kUserNameField), "Ada Quill");
    ASSERT_TRUE(harness.type(AuthenticationSheet::kPasswordField, password));
    ASSERT_TRUE(harness.press(AuthenticationSheet::kOKButton));

    ASSERT_TRUE(harness.waitForIdlePane(Key::kIdentifier));
    const std::string key = harness.driver.text(Key::kKeyField);
    ASSERT_TRUE(std::regex_match(key, std::regex("[A-Z0-9]{4}(-[A-Z0-9]{4}){5}"))) << key;
    ASSERT_TRUE(harness.press(PaneHarness::kContinueButton));
    ASSERT_TRUE(waitForTheEnd());

    const platform::Value record = agentRecord();
    const platform::Value* requests = record.find("FDERequests");
    ASSERT_TRUE(requests && requests->arrayValue()) << platform::plist::serialize(record);
    ASSERT_EQ(requests->arrayValue()->size(), 1u) << "one request for one run";
    const platform::Value& request = requests->arrayValue()->front();
    EXPECT_EQ(flagOf(request, "EnableFDE"), std::optional<bool>(true));
    EXPECT_EQ(textOf(request, "RecoveryKeyMethod"), "Personal");
    EXPECT_EQ(textOf(request, "RecoveryKeyFingerprint"), sha256Hex(key)) << "the agent was given the key the pane showed";

    const auto policy = platform::plist::parse(harness.root.read("/var/lib/arvenel/directory/password-policy.plist"));
    ASSERT_TRUE(policy && policy->find("minChars")) << "the daemon kept no password policy";
    EXPECT_EQ(policy->find("minChars")->integerValue(), std::optional<std::int64_t>(1));

    std::string ungrouped = key;
    ungrouped.erase(std::remove(ungrouped.begin(), ungrouped.end(), '-'), ungrouped.end());
    for (const auto& [where, text] : everythingWritten()) {
        for (const std::string& secret : {key, ungrouped, password})
            EXPECT_EQ(text.find(secret), std::string::npos) << "a secret in " << where;
    }
}

TEST_F(ResumedFDEMachine, NotNowSendsNoRequestAndLeavesThePasswordPolicy) {
    ASSERT_TRUE(startAtTheOffer());
    ASSERT_TRUE(harness.press("Cancel Button")) << "Not Now";
    ASSERT_TRUE(harness.pumpUntil([&] { return harness.driver.exists("Continue"); })) << "the confirmation";
    ASSERT_TRUE(harness.press("Continue"));
    ASSERT_TRUE(waitForTheEnd());

    EXPECT_FALSE(agentRecord().find("FDERequests")) << platform::plist::serialize(agentRecord());
    EXPECT_FALSE(harness.root.exists("/var/lib/arvenel/directory/password-policy.plist"));
    EXPECT_NE(contentsOf(harness.root / "/home/ada/.config/arvenel/preferences/corvane.Arvenel.plist").find("DeclinedFDE"),
              std::string::npos)
        << "the per-user record keeps the decline";
}

}  // namespace
