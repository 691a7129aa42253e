// The choose-source pane and its scanner over the migration framework's
// stand-in on a private bus: the sources of migration.plist reach the grid,
// an encrypted image opens only with its password (which crosses the bus as
// a secret and lands in no file or log), shares added by address resolve
// against the share table, the final selection is recorded by the
// stand-in, and the framework's loss reaches the hub's scanner clients.

#include "PrivateBus.h"

#include "../hub/HubFixture.h"
#include "migration/source/AuthenticatedMountWindowController.h"
#include "migration/source/ConnectOtherServerSheet.h"
#include "migration/source/MigrationFrameworkScanner.h"
#include "migration/source/SourceSelectionController.h"
#include "migration/source/SourceStrings.h"
#include "platform/directory/PasswordVerifier.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UUID.h"
#include "platform/fs/PropertyListFile.h"
#include "platform/services/migration/MigrationScanner.h"
#include "platform/services/migration/MigrationService.h"
#include "platform/services/migration/MigrationSources.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Event.h"
#include "platform/ui/onboarding/OnboardingTemplateView.h"
#include "support/RunLoopPump.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace hubtests;
using namespace std::chrono_literals;
using platform::Value;

constexpr const char* kBackupPassword = "vault-pass-53";

class HubScannerClient final : public MigrationScannerClient {
public:
    void systemScannerLostCurrentSourceDisk(bool) override {}
    void daemonConnectionLost() override { ++lost; }
    void unlockSystemWithPrimaryID(const std::string&) override {}
    int lost = 0;
};

class SourceSelectionFrameworkTest : public WelcomeControllerTest {
public:
    SourceSelectionFrameworkTest() {
        panes->registerFactory(MigrationPaneChooseSystem, [this](const MigrationPaneCreation& creation) {
            return SourceSelectionController::make(creation.parent, scanner, checks);
        });
        for (MigrationPaneID id = MigrationPanePairing; id <= MigrationPaneRestart; ++id)
            panes->registerFactory(id, [this, id](const MigrationPaneCreation& creation) {
                return std::make_shared<TestPane>(id, scripts[id], paneCalls, creation);
            });
        deps.panes = panes;
    }
    void SetUp() override {
        ASSERT_TRUE(bus.running());
        writeSources();
        service = std::make_unique<platform::services::migration::MigrationService>(
            platform::services::migration::MigrationService::Options{{::getuid()}});
        platform::Error error;
        ASSERT_TRUE(service->start(bus.address(), &error)) << error.description();
        scanner = MigrationFrameworkScanner::make(bus.address());
        ASSERT_TRUE(testing_support::pumpUntil([&] { return scanner->attached(); }, 20s));
    }
    void TearDown() override {
        if (hub) hub->tearDown();
        hub.reset();
        scanner.reset();
        service.reset();
    }
    void writeSources() {
        Value document = Value::dictionary({
            {"Systems",
             Value::array({
                 Value::dictionary({{"Name", "Ada's computer"},
                                    {"Kind", 10},
                                    {"Version", "15.1"},
                                    {"Network", true},
                                    {"AnswersNearbyDevice", adaAnswersNearby}}),
                 Value::dictionary({{"Name", "Vault"},
                                    {"ID", "file:///Volumes/Vault.backupbundle"},
                                    {"Kind", 8},
                                    {"Encrypted", true},
                                    {"TotalSystems", 1},
                                    {"PasswordVerifier",
                                     platform::directory::PasswordVerifier::make(platform::Secret(kBackupPassword)).value_or("")},
                                    {"Children",
                                     Value::array({Value::dictionary(
                                         {{"Name", "Vault Data"},
                                          {"Kind", 5},
                                          {"DatedBackups",
                                           Value::array({Value::dictionary({{"BackupDate", platform::Date::fromUnixSeconds(1780000000)}}),
                                                         Value::dictionary({{"BackupDate", platform::Date::fromUnixSeconds(1790000000)}})})}})})}}),
                 Value::dictionary({{"Name", "Ada's Disk"}, {"ID", "file:///Volumes/Ada's%20Disk"}, {"Kind", 0}}),
             })},
            {"Shares", Value::array({Value::dictionary(
                           {{"URL", "smb://nas.local/Backups"},
                            {"Name", "Backups on nas"},
                            {"Children", Value::array({Value::dictionary({{"Name", "Ada's backups"}, {"Kind", 7}}),
                                                       Value::dictionary({{"Name", "Bo's backups"}, {"Kind", 7}})})}})})},
        });
        auto path = root.write("/var/lib/arvenel/services/migration.plist", platform::plist::serialize(document));
        ::chmod(path.c_str(), 0600);
    }
    SourceSystemPtr named(const std::string& name) const {
        for (const auto& system : scanner->displaySystems())
            if (system->displayName == name) return system;
        return nullptr;
    }
    std::string templateBody() const { return hub->currentTemplateView()->bodyText(); }
    bool waitFor(const std::function<bool()>& done) { return testing_support::pumpUntil(done, 20s); }
    std::shared_ptr<SourceSelectionController> page() const {
        return std::dynamic_pointer_cast<SourceSelectionController>(hub->controllerForPane(MigrationPaneChooseSystem));
    }
    // Every file under the root, and the log, as text.
    std::string everything() const {
        std::string all = root.allFileBytes();
        for (const auto& line : log.texts()) all += line + "\n";
        return all;
    }

    ipc_testing::PrivateBus bus;
    std::unique_ptr<platform::services::migration::MigrationService> service;
    std::shared_ptr<MigrationPaneRegistry> panes = std::make_shared<MigrationPaneRegistry>();
    std::shared_ptr<MigrationFrameworkScanner> scanner;
    SourceSelectionChecks checks;
    bool adaAnswersNearby = false;
};

// Ada's computer answers the nearby-device advertisement.
class NearbySourceSelectionTest : public SourceSelectionFrameworkTest {
public:
    NearbySourceSelectionTest() { adaAnswersNearby = true; }
};

TEST_F(SourceSelectionFrameworkTest, TheGridListsTheStandInsSourcesAndKeepsVerifiersBehind) {
    ASSERT_EQ(scanner->displaySystems().size(), 3u);
    auto vault = named("Vault");
    ASSERT_TRUE(vault);
    EXPECT_TRUE(vault->bundle);
    EXPECT_TRUE(vault->encrypted);
    EXPECT_EQ(vault->state, SourceStateNotConnected);
    EXPECT_FALSE(vault->value().find("PasswordVerifier"));
    ASSERT_EQ(vault->children.size(), 1u);
    EXPECT_EQ(scanner->systemWithIdentifier("Vault Data"), vault->children[0]);
    EXPECT_EQ(named("Ada's computer")->kind, 10);

    reach(MigrationPaneChooseSystem);
    EXPECT_TRUE(driver.exists("Ada's Disk"));
    EXPECT_TRUE(driver.exists("Ada's computer"));
    EXPECT_EQ(host->window()->accessibilityIdentifier(), "MigrationChooseSystem");
    pump();
    EXPECT_EQ(templateBody(), SourceStrings::localized("SELECT_SOURCE_GENERIC_HEADER"));
}

TEST_F(SourceSelectionFrameworkTest, AnEncryptedImageOpensOnlyWithItsPassword) {
    reach(MigrationPaneChooseSystem);
    auto vault = named("Vault");
    page()->picker().selectInGrid(vault);
    pump();
    pressNext();
    ASSERT_TRUE(driver.exists(AuthenticatedMountWindowController::kPasswordField));
    ASSERT_TRUE(driver.type(AuthenticatedMountWindowController::kPasswordField, "not-the-password"));
    ASSERT_TRUE(driver.press(AuthenticatedMountWindowController::kUnlockButton));
    ASSERT_TRUE(waitFor([&] { return vault->state == SourceStateFailed; }));
    EXPECT_EQ(vault->stateError, 2);
    EXPECT_EQ(page()->picker().detailViewTabIndex(), SourceTabGrid);

    // Continue asks again; the right password opens it and its systems are listed.
    pressNext();
    ASSERT_TRUE(driver.type(AuthenticatedMountWindowController::kPasswordField, kBackupPassword));
    ASSERT_TRUE(driver.press(AuthenticatedMountWindowController::kUnlockButton));
    ASSERT_TRUE(waitFor([&] { return vault->state == SourceStateConnected; }));
    EXPECT_EQ(vault->foundSystems, 1);
    EXPECT_EQ(everything().find(kBackupPassword), std::string::npos);
}

// Once the image is open, an older dated backup of its system is made a
// source by the stand-in, chosen, and recorded as the final selection.
TEST_F(SourceSelectionFrameworkTest, AnOlderDatedBackupIsMadeASourceAndChosen) {
    reach(MigrationPaneChooseSystem);
    auto vault = named("Vault");
    auto& picker = page()->picker();
    picker.selectInGrid(vault);
    pump();
    pressNext();
    ASSERT_TRUE(driver.type(AuthenticatedMountWindowController::kPasswordField, kBackupPassword));
    ASSERT_TRUE(driver.press(AuthenticatedMountWindowController::kUnlockButton));
    ASSERT_TRUE(waitFor([&] { return picker.detailViewTabIndex() == SourceTabBackups; }));
    const auto items = picker.detailListItems();
    ASSERT_EQ(items.size(), 3u) << "the system, then its two dated backups";
    const auto* older = std::get_if<Value>(&items[2]);
    ASSERT_TRUE(older);
    EXPECT_FALSE(older->find("is_latest"));
    const std::string id = *older->find("volume_info")->stringValue();
    picker.selectDatedBackupInDetailList(id);
    pump();
    ASSERT_TRUE(host->buttons.nextEnabled);
    pressNext();
    ASSERT_TRUE(waitFor([&] { return hub->controllerForPane(MigrationPaneCustomize) != nullptr; }));
    auto chosen = hub->controllerForPane(MigrationPaneChooseSystem)->finalSystemSelected();
    ASSERT_TRUE(chosen);
    EXPECT_EQ(*chosen->find("ID"), Value(id));
    EXPECT_EQ(*chosen->find("BackupDate"), Value(platform::Date::fromUnixSeconds(1780000000)));
    ASSERT_TRUE(waitFor([&] {
        auto recorded = platform::fs::readPropertyListFile(platform::services::migration::MigrationScanner::selectionPath());
        return recorded && *recorded->find("FinalSelection") == Value(id);
    }));
    EXPECT_EQ(scanner->displaySystems().size(), 3u) << "the made source is not listed";
}

TEST_F(SourceSelectionFrameworkTest, TheDiskChosenWithTheArrowsIsRecordedAsTheFinalSelection) {
    reach(MigrationPaneChooseSystem);
    auto disk = named("Ada's Disk");
    // The grid has the keyboard: the arrows walk to the disk, the last item.
    ASSERT_TRUE(driver.press("Ada's computer"));
    pump();
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(driver.sendKey(platform::ui::Key::Right));
    }
    pump();
    ASSERT_EQ(page()->picker().selectedSystem(), disk);
    EXPECT_TRUE(host->buttons.nextEnabled);
    pressNext();
    // The hub makes the customise pane for the chosen source and waits for it.
    ASSERT_TRUE(waitFor([&] { return hub->controllerForPane(MigrationPaneCustomize) != nullptr; }));
    auto chosen = hub->controllerForPane(MigrationPaneChooseSystem)->finalSystemSelected();
    ASSERT_TRUE(chosen);
    EXPECT_EQ(*chosen->find("ID"), Value("file:///Volumes/Ada's%20Disk"));
    ASSERT_TRUE(waitFor([&] {
        return platform::fs::readPropertyListFile(platform::services::migration::MigrationScanner::selectionPath()).has_value();
    }));
    auto recorded = platform::fs::readPropertyListFile(platform::services::migration::MigrationScanner::selectionPath());
    EXPECT_EQ(*recorded->find("FinalSelection"), Value("file:///Volumes/Ada's%20Disk"));
}

TEST_F(SourceSelectionFrameworkTest, AShareTypedByAddressResolvesAndIsOpened) {
    reach(MigrationPaneChooseSystem);
    ASSERT_TRUE(driver.press(SelectSourceViewController::kConnectOtherButton));
    pump();
    ASSERT_TRUE(driver.type(ConnectOtherServerSheet::kAddressField, "  nas.local/Backups  "));
    ASSERT_TRUE(driver.press(ConnectOtherServerSheet::kConnectButton));
    ASSERT_TRUE(waitFor([&] { return named("Backups on nas") != nullptr && page()->picker().selectShareSystem(); }));
    auto share = named("Backups on nas");
    EXPECT_EQ(share->identifier, "smb://nas.local/Backups");
    EXPECT_EQ(page()->picker().selectedSystem(), share);
    EXPECT_EQ(page()->picker().detailViewTabIndex(), SourceTabShares);
    EXPECT_EQ(templateBody(), SourceStrings::localized("SELECT_SOURCE_SHARE_HEADER"));
    // The list is drawn across the page, the width its rows need.
    pump();
    host->window()->layoutIfNeeded();
    auto* table = driver.find<platform::ui::View>(SelectSourceViewController::kDetailList);
    ASSERT_TRUE(table);
    EXPECT_DOUBLE_EQ(table->frame().width(), page()->picker().detailTableWidthConstant());
    EXPECT_GT(table->frame().height(), 0);
    EXPECT_GT(page()->view()->frame().width(), table->frame().width());
    // Back closes the share; a second Back lets the hub go back.
    EXPECT_FALSE(page()->pressedLeftButton());
    EXPECT_TRUE(page()->pressedLeftButton());
}

TEST_F(SourceSelectionFrameworkTest, TheFrameworksLossReachesTheHubsScannerClientsAndThePane) {
    auto client = std::make_shared<HubScannerClient>();
    scanner->addClient(client);
    reach(MigrationPaneChooseSystem);
    service.reset();
    // The next call finds the framework gone.
    page()->picker().selectInGrid(named("Ada's computer"));
    pump();
    pressNext();
    ASSERT_TRUE(waitFor([&] { return client->lost > 0; }));
    EXPECT_EQ(client->lost, 1);
    ASSERT_TRUE(waitFor([&] { return hub->daemonCrashed(); }));
}

TEST_F(NearbySourceSelectionTest, TheComputerThatAnswersNearbyIsConnectedWithTheScannersPasscode) {
    reach(MigrationPaneChooseSystem);
    // The picker advertises; the stand-in's answer chooses Ada's computer,
    // which connects only with the passcode the answer carried.
    auto ada = named("Ada's computer");
    ASSERT_TRUE(waitFor([&] { return hub->controllerForPane(MigrationPaneCustomize) != nullptr; }));
    EXPECT_EQ(ada->state, SourceStateConnected);
    EXPECT_FALSE(scanner->nearbyDevicePasscode().empty());
    auto chosen = hub->controllerForPane(MigrationPaneChooseSystem)->finalSystemSelected();
    ASSERT_TRUE(chosen);
    EXPECT_EQ(*chosen->find("ID"), Value("Ada's computer"));
}

TEST_F(NearbySourceSelectionTest, TheStandInRefusesAnotherPasscode) {
    platform::services::migration::MigrationScanner standIn(
        std::make_shared<platform::services::migration::MigrationSources>());
    auto responses = standIn.nearbyResponses();
    ASSERT_EQ(responses.size(), 1u);
    const std::string passcode = *responses[0].find("Passcode")->stringValue();
    EXPECT_TRUE(platform::UUID::fromString(passcode).has_value());
    EXPECT_EQ(*responses[0].find("System")->find("ID"), Value("Ada's computer"));
    ASSERT_TRUE(standIn.mount("Ada's computer", platform::Secret("not the passcode")));
    EXPECT_EQ(*standIn.systems().arrayValue()->at(0).find("State"), Value(std::int64_t{4}));
    ASSERT_TRUE(standIn.mount("Ada's computer", platform::Secret(passcode)));
    EXPECT_EQ(*standIn.systems().arrayValue()->at(0).find("State"), Value(std::int64_t{3}));
    // Told to no one, and never logged.
    for (const auto& line : log.texts()) {
        EXPECT_EQ(line.find(passcode), std::string::npos) << line;
    }
}

}  // namespace
