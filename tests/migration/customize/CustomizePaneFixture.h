#pragma once
// What the Customize pane's tests share: the migration stand-in on a private
// bus serving the customization fixture's source (CustomizeFixture.h), this
// computer's accounts as a target with or without a secure-token
// administrator, a host that records what the pane asks of it, and the
// setup window the page's sheets attach to.

#include "CustomizeFixture.h"

#include "flow/neighbours/MigrationPanes.h"
#include "migration/customize/CustomizeDataController.h"
#include "migration/customize/MigrationCustomizeViewController.h"
#include "migration/entry/ManagedMigrationConfig.h"
#include "platform/migration/ThisComputer.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace customize_testing {

// The hub as the pane sees it, recording every call.
class RecordingParent : public MigrationPaneParent {
public:
    void updateWindowIdentifierWithPaneID(MigrationPaneID paneID) override { identifiers.push_back(paneID); }
    void proceedToNextPane() override { ++proceeds; }
    void autoPressedRightButton() override { ++rightPresses; }
    void enableRightButton(bool enabled) override { rightButton = enabled; }
    void reportMigrationCrashed(MigrationPaneID paneID) override { crashes.push_back(paneID); }
    bool daemonCrashed() const override { return crashed; }
    bool shouldShowTerms() const override { return terms; }
    void spinnerHandler(std::optional<std::string> message, bool show) override {
        spinner.emplace_back(std::move(message), show);
    }
    std::shared_ptr<ManagedMigrationConfigurationProtocol> managedMigrationConfig() const override { return config; }
    std::uint64_t originatingApp() const override { return 7; }
    void cancelMigrationFromWindow(platform::ui::Window*) override { ++cancels; }

    std::vector<MigrationPaneID> identifiers;
    std::atomic<int> proceeds{0};
    int rightPresses = 0;
    std::optional<bool> rightButton;
    std::vector<MigrationPaneID> crashes;
    bool crashed = false;
    bool terms = false;
    std::vector<std::pair<std::optional<std::string>, bool>> spinner;
    std::shared_ptr<ManagedMigrationConfigurationProtocol> config;
    int cancels = 0;
};

// A user entry of a source system record.
platform::Value sourceUser(const std::string& shortName, const std::string& fullName, bool administrator,
                           const std::string& home = {});
// A system record as the scanner gives it.
platform::Value sourceSystem(const std::string& name, std::int64_t kind, std::vector<platform::Value> users,
                             const std::string& connection = "connected");

class CustomizePaneTest : public ::testing::Test {
public:
    CustomizePaneTest();
    ~CustomizePaneTest() override;

    // The source the stand-in serves (ada and grace administrators, linus standard).
    platform::Value servedSource() const;
    // The source's record exactly as the stand-in's scanner answers it.
    platform::Value scannedSource();
    // The stand-in reports `bytes` free on this computer.
    void setCapacity(std::int64_t bytes);
    // This computer: grace and lt, `tokenAdmin` makes grace a secure-token holder.
    std::shared_ptr<platform::migration::ThisComputer> thisComputer() const;
    MigrationCustomizeServices services();

    // The pane for `system`, its view shown in the setup window; waits until the tree is in.
    std::shared_ptr<CustomizeDataController> makePane(platform::Value system, bool waitForSizing = true);
    MigrationCustomizeViewController& page() { return *pane->customizeViewController(); }
    bool pumpUntil(const std::function<bool()>& done) { return host.harness.pumpUntil(done); }
    void pump() { host.harness.drain(); }
    // Whether a log line holds `part`.
    bool logContains(const std::string& part) const;
    // Presses the first button of the alert on show.
    bool answerAlert();

    SheetHost host;
    MigrationSource source{host.harness.root};
    std::shared_ptr<RecordingParent> parent = std::make_shared<RecordingParent>();
    std::shared_ptr<CustomizeDataController> pane;
    bool tokenAdmin = false;
    bool diskBased = true;
    std::vector<std::string> suggestions{"Shared-Pass-1", "Shared-Pass-2", "Shared-Pass-3"};
    std::size_t suggested = 0;
    std::optional<std::int64_t> deferredUpdateBytes;
    std::vector<std::pair<std::string, std::string>> adminCredentials;
    std::optional<std::string> overrideTarget;
};

}  // namespace customize_testing
