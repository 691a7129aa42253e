#pragma once
// The transfer panes' fixture: the migration framework's stand-in on a
// private bus under a fresh root (one network source, "Ada's computer",
// whose ada has a few files), a test hub that records what the panes ask of
// it and shows their views in a real window, and the toolkit's test driver
// with its manual clock.

#include "PrivateBus.h"

#include "flow/neighbours/MigrationPanes.h"
#include "migration/progress/MigrationProgressEnvironment.h"
#include "platform/directory/PasswordVerifier.h"
#include "platform/foundation/PropertyList.h"
#include "platform/log/Log.h"
#include "platform/migration/MigrationProgressClient.h"
#include "platform/migration/MigrationServiceClient.h"
#include "platform/services/migration/MigrationService.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/UITestDriver.h"
#include "support/CallRecorder.h"
#include "support/RunLoopPump.h"
#include "support/TempRoot.h"

#include <gtest/gtest.h>

#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <future>
#include <mutex>
#include <vector>

namespace progresstests {

inline constexpr const char* kSource = "Ada's computer";

// The hub as the transfer's panes see it.
class TestHub final : public MigrationPaneParent {
public:
    TestHub() : window(std::make_shared<platform::ui::Window>(platform::ui::Rect{0, 0, 900, 700}, platform::ui::Titled)) {
        window->makeKeyAndOrderFront();
    }
    void updateWindowIdentifierWithPaneID(MigrationPaneID paneID) override {
        calls.add(fmt::format("window {}", paneID));
    }
    void autoPressedRightButton() override { calls.add("autoPressedRightButton"); }
    void autoPressedLeftButton() override { calls.add("autoPressedLeftButton"); }
    void updateBodyText(std::optional<std::string> text) override { bodyText = text.value_or(""); }
    void sideTripTo(std::uint64_t kind) override { calls.add(fmt::format("sideTripTo {}", kind)); }
    void lockSystem() override { calls.add("lockSystem"); }
    void reportMigrationCrashed(MigrationPaneID paneID) override { calls.add(fmt::format("crashed {}", paneID)); }
    void acknowledgeCompletion() override { calls.add("acknowledgeCompletion"); }
    std::uint64_t finalModeSelected() const override { return finalMode; }
    bool daemonCrashed() const override { return crashed; }
    bool wasCanceled() const override { return canceled; }
    void setRequestedClientScannerState(std::uint64_t state) override { scannerState = state; }
    bool shouldSetupForAlternateButton() const override { return alternateButton; }
    void enableAlternateButton(bool enabled) override { calls.add(fmt::format("enableAlternateButton {}", enabled)); }
    void isEngineDoneWithRequestState(std::function<void(bool, std::uint32_t, platform::Value)> answer) override {
        // Asked on a queue of its own: the answer is kept before the call is recorded.
        if (holdEngineDone) {
            heldEngineDone = std::move(answer);
            calls.add("isEngineDone");
            return;
        }
        calls.add("isEngineDone");
        answer(engineDone, engineDoneState, engineDoneFindings);
    }
    void addError(platform::Error error) override { errorList.push_back(std::move(error)); }
    void addWarning(platform::Error warning) override { warningList.push_back(std::move(warning)); }
    std::vector<platform::Error> errors() const override { return errorList; }
    std::vector<platform::Error> warnings() const override { return warningList; }
    platform::Array incompatibleAppInfo() const override { return incompatible; }
    void setShouldWarnForFDE(bool warn) override { calls.add(fmt::format("shouldWarnForFDE {}", warn)); }
    void setWasPerformedThroughANetworkingMode(bool networking) override {
        calls.add(fmt::format("networkingMode {}", networking));
    }
    void cancelMigrationFromWindow(platform::ui::Window* on) override {
        calls.add(on == window.get() ? "cancelMigrationFromWindow" : "cancelMigrationFromWindow (no window)");
    }
    void migrationPerformed() override { calls.add("migrationPerformed"); }
    platform::ui::Window* paneWindow() const override { return window.get(); }

    // Shows a pane's view in the window (it appears) or takes it away.
    void show(const std::shared_ptr<platform::ui::View>& view) {
        auto content = std::make_shared<platform::ui::View>();
        window->setContentView(content);
        content->addSubview(view);
    }
    void hide() { window->setContentView(std::make_shared<platform::ui::View>()); }

    std::shared_ptr<platform::ui::Window> window;
    testing_support::CallRecorder calls;
    std::string bodyText;
    std::uint64_t finalMode = 0;
    bool crashed = false;
    bool canceled = false;
    bool alternateButton = false;
    std::uint64_t scannerState = 99;
    bool engineDone = false;
    std::uint32_t engineDoneState = 4;
    platform::Value engineDoneFindings = platform::Value(platform::Array{});
    bool holdEngineDone = false;
    std::function<void(bool, std::uint32_t, platform::Value)> heldEngineDone;
    std::vector<platform::Error> errorList;
    std::vector<platform::Error> warningList;
    platform::Array incompatible;
};

class ProgressPaneTest : public ::testing::Test {
public:
    void SetUp() override {
        ASSERT_TRUE(bus.running());
        root.write("/srv/migration/Ada's computer/Users/ada/Documents/letter.txt", "Dear Grace,\n");
        root.write("/srv/migration/Ada's computer/Users/ada/Pictures/cat.raw", std::string(4000, '\1'));
        writeSources();
    }
    void TearDown() override { service.reset(); }

    // The migration file: the source, with `hooks`; `kind` its system type.
    void writeSources(const platform::Value& hooks = platform::Value(platform::Dictionary{}), std::int64_t kind = 10) {
        using platform::Value;
        auto path = root.write(
            "/var/lib/arvenel/services/migration.plist",
            platform::plist::serialize(Value::dictionary(
                {{"Systems", Value::array({Value::dictionary(
                                 {{"Name", kSource},
                                  {"Kind", kind},
                                  {"Network", true},
                                  {"Users", Value::array({Value::dictionary({{"ShortName", "ada"},
                                                                             {"FullName", "Ada Lovelace"},
                                                                             {"UID", 501},
                                                                             {"Home", "Users/ada"}})})}})})},
                 {"Hooks", hooks}})));
        ::chmod(path.c_str(), 0600);
    }
    void serve() {
        service = std::make_unique<platform::services::migration::MigrationService>(
            platform::services::migration::MigrationService::Options{{::getuid()}});
        platform::Error error;
        ASSERT_TRUE(service->start(bus.address(), &error)) << error.description();
    }
    MigrationProgressEnvironment environment() {
        MigrationProgressEnvironment env;
        const std::string address = bus.address();
        env.makeClient = [address, made = madeClients](std::weak_ptr<platform::migration::MigrationProgressListener> listener) {
            auto client = platform::migration::MigrationProgressClient::make(std::move(listener), address);
            std::lock_guard lock(made->mutex);
            made->clients.push_back(client);
            return client;
        };
        env.currentSystemName = [] { return std::string("Studio"); };
        env.watchWirelessNetworkName = [](std::function<void(std::string)> changed) {
            changed("HomeNet");
            return platform::ui::Subscription();
        };
        return env;
    }
    // Starts a transfer of ada from another connection once the panes' clients
    // follow the framework, and waits (bounded) until the framework took it.
    void transfer() {
        ASSERT_NO_FATAL_FAILURE(waitUntilClientsAttached());
        submitter = platform::migration::MigrationServiceClient::make({}, bus.address());
        auto refused = std::make_shared<std::promise<std::optional<platform::Error>>>();
        auto answer = refused->get_future();
        submitter->submitRequest(
            platform::Value::dictionary({{"Source", kSource}, {"Type", 1},
                                         {"Users", platform::Value::array({platform::Value::dictionary({{"ShortName", "ada"}})})}}),
            [refused](std::optional<platform::Error> error) { refused->set_value(std::move(error)); });
        ASSERT_EQ(answer.wait_for(std::chrono::seconds(20)), std::future_status::ready);
        auto error = answer.get();
        ASSERT_FALSE(error) << error->description();
    }
    // A view's client attaches as the view loads, on a connection of its own,
    // and the framework hears that connection and the submitter's in no set
    // order: a transfer submitted first would run (a short one to its end)
    // before the client follows it. The framework answers a connection's calls
    // in order, so once it answered a question asked after the attach, it
    // has taken the attach and tells that client every event from then on.
    void waitUntilClientsAttached() {
        std::vector<std::shared_ptr<platform::migration::MigrationProgressClient>> clients;
        {
            std::lock_guard lock(madeClients->mutex);
            for (const auto& made : madeClients->clients)
                if (auto client = made.lock()) clients.push_back(std::move(client));
        }
        for (const auto& client : clients) {
            auto answered = std::make_shared<std::promise<void>>();
            auto answer = answered->get_future();
            client->isEngineDone([answered](bool, std::uint32_t, platform::Value) { answered->set_value(); });
            ASSERT_EQ(answer.wait_for(std::chrono::seconds(20)), std::future_status::ready);
        }
    }
    // Whether a logged line holds `text`.
    bool mentioned(const std::string& text) const {
        for (const auto& line : log.texts())
            if (line.find(text) != std::string::npos) return true;
        return false;
    }
    bool pumpUntil(const std::function<bool()>& done) {
        return testing_support::pumpUntil(done, std::chrono::seconds(20));
    }

    platform::ui::UITestDriver driver;
    testing_support::TempRoot root;
    platform::log::Capture log;
    ipc_testing::PrivateBus bus;
    std::unique_ptr<platform::services::migration::MigrationService> service;
    std::shared_ptr<platform::migration::MigrationServiceClient> submitter;
    std::shared_ptr<TestHub> hub = std::make_shared<TestHub>();
    // The progress clients environment() made, held weakly: their views own them.
    struct MadeClients {
        std::mutex mutex;
        std::vector<std::weak_ptr<platform::migration::MigrationProgressClient>> clients;
    };
    std::shared_ptr<MadeClients> madeClients = std::make_shared<MadeClients>();
};

}  // namespace progresstests
