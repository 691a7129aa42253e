// The source picker over an in-memory scanner, on a real window and the
// toolkit's test driver (manual clock): Continue for each kind and state,
// Continue's availability per tab, the checks and alerts before the final
// choice, network connections, Back, resets and the scanner's notices.

#include "FakeSourceScanner.h"

#include "migration/source/AuthenticatedMountWindowController.h"
#include "migration/source/ConnectOtherServerSheet.h"
#include "migration/source/MigrationWiFiController.h"
#include "migration/source/SelectSourceViewController.h"
#include "migration/source/SourceSelectionRegistration.h"
#include "migration/source/SourceStrings.h"
#include "platform/ui/InterfaceRegistry.h"
#include "platform/ui/WindowController.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Window.h"
#include "platform/ui/controls/CollectionView.h"
#include "platform/ui/controls/ImageView.h"
#include "platform/ui/controls/TableView.h"
#include "platform/ui/testing/UITestDriver.h"
#include "support/LogChecks.h"
#include "support/RunLoopPump.h"
#include "support/fakes/FakeWiFiService.h"
#include "support/TempRoot.h"

#include <gtest/gtest.h>

namespace {

using namespace source_testing;
using platform::Value;
using testing_support::logged;

std::string text(const char* key) { return SourceStrings::localized(key); }

class PickerTest : public ::testing::Test, public SelectSourceDelegate {
public:
    void make() {
        picker = SelectSourceViewController::make(
            scanner,
            [this](std::optional<std::string> message, bool show) {
                spinner.push_back((show ? "show " : "hide ") + message.value_or(""));
            },
            checks);
        picker->setDelegate(this);
        picker->setUpdateSystemHandler([this](std::uint64_t kind) { handlers.push_back("update " + std::to_string(kind)); });
        picker->setBetaEnrollmentHandler([this](std::int64_t p) { handlers.push_back("enrol " + std::to_string(p)); });
        picker->setChangeObserver([this](const std::string& key) { announced.push_back(key); });
        window->setContentView(picker->view());
        window->makeKeyAndOrderFront();
        picker->setMigrateMode(0);
        picker->viewWillAppear();
        pump();
    }
    void pump() { driver.runUntilIdle(); }
    void choose(const SourceSystemPtr& source) {
        picker->selectInGrid(source);
        pump();
    }
    void pressContinue() {
        picker->pressedSelectButton();
        pump();
    }
    bool alertShows(const char* messageKey) const {
        return picker->shownAlert() && picker->shownAlert()->messageText() == text(messageKey);
    }
    bool answer(const char* buttonKey) {
        const bool pressed = driver.press(text(buttonKey));
        pump();
        return pressed;
    }
    void userMadeFinalMigrationSourceSelection(const SourceSystemPtr& source) override { finals.push_back(source); }
    void daemonConnectionLost() override { lost = true; }

    platform::ui::UITestDriver driver;
    testing_support::TempRoot root;
    platform::log::Capture log;
    std::shared_ptr<FakeSourceScanner> scanner = std::make_shared<FakeSourceScanner>();
    std::shared_ptr<platform::ui::Window> window =
        std::make_shared<platform::ui::Window>(platform::ui::Rect{0, 0, 900, 700}, platform::ui::Titled);
    SourceSelectionChecks checks;
    std::shared_ptr<SelectSourceViewController> picker;
    std::vector<std::string> spinner, handlers, announced;
    std::vector<SourceSystemPtr> finals;
    bool lost = false;
};

// Each source is drawn in its item with its name, across the pane's width,
// and read with its state; whenever the scanner's list changes.
TEST_F(PickerTest, TheGridDrawsEachSourceWithItsNameAndReadsItsState) {
    scanner->add(sourceValue("ada", 10, 0, {{"Name", "Ada's computer"}}));
    scanner->add(sourceValue("img", 8, 0, {{"Name", "Vault"}, {"Encrypted", true}}));
    make();
    scanner->add(sourceValue("disk", 0, 3, {{"Name", "Katherine's disk"}}));
    picker->displaySystemsChanged();
    pump();
    auto* grid = driver.find<platform::ui::CollectionView>(SelectSourceViewController::kGrid);
    ASSERT_TRUE(grid);
    EXPECT_EQ(grid->frame().width(), picker->view()->frame().width());
    EXPECT_GT(grid->frame().width(), 0);
    ASSERT_EQ(grid->numberOfItems(0), 3);
    const std::vector<std::string> names = {"Ada's computer", "Vault", "Katherine's disk"};
    for (long i = 0; i < 3; ++i) {
        SCOPED_TRACE(names[static_cast<std::size_t>(i)]);
        auto* item = grid->itemView({0, i});
        ASSERT_TRUE(item);
        EXPECT_EQ(item->frame().size, grid->cell({0, i})->frame().size);
        ASSERT_EQ(item->subviews().size(), 1u);
        const auto label = item->subviews().front()->frame();
        EXPECT_EQ(label.width(), item->frame().width());
        EXPECT_GT(label.height(), 0);
        EXPECT_GE(label.minY(), 0);
        EXPECT_LE(label.maxY(), item->frame().height());
        EXPECT_TRUE(item->isAccessibilityElement());
    }
    EXPECT_EQ(grid->itemView({0, 1})->accessibilityName(),
              SourceStrings::formatted("ICON_NARREX_DESC_FORMAT", {"Vault", text("BACKUP_SOURCE_CLICK_TO_UNLOCK")}));
    EXPECT_EQ(grid->itemView({0, 2})->accessibilityName(), "Katherine's disk");
    // Chosen by a screen reader, the item gives the grid the keyboard: the arrows go on from it.
    window->makeFirstResponder(nullptr);
    ASSERT_TRUE(grid->cell({0, 0})->accessibilityPerformPress());
    EXPECT_EQ(window->firstResponder(), grid);
    ASSERT_TRUE(driver.sendKey(platform::ui::Key::Right));
    EXPECT_EQ(picker->selectedSystem()->displayName, "Vault");
}

TEST_F(PickerTest, ContinueOpensMountsUnlocksConnectsOrRejectsEachKind) {
    struct Case {
        const char* what;
        Value source;
        std::vector<Value> children;
        int tab;              // the detail tab afterwards
        bool final;           // the source became the final choice
        std::string call;     // a scanner call expected ("" none)
        const char* alert;    // an alert's message key (nullptr none)
        const char* logLine;  // a line logged (nullptr: none checked)
    };
    const std::vector<Case> cases = {
        {"unmounted disk", sourceValue("disk", 0, 0), {}, 0, false, "", nullptr, "Current system is not mounted!"},
        {"mounted disk", sourceValue("disk", 0, 3), {}, 0, true, "setFinalSelection disk", nullptr, nullptr},
        {"mounted backup system (5)", sourceValue("sys", 5, 3), {}, 0, true, "setFinalSelection sys", nullptr, nullptr},
        {"server disk (3)", sourceValue("srv", 3, 3, {{"ClientInstallation", false}}), {}, 0, false, "",
         "SELECT_SOURCE_WARNING_KIVORA_SERVER_DEPRECATION_MESSAGE", "Presenting Alert: Source has a Server installed."},
        {"locked volume", sourceValue("locked", 1, 0, {{"HasAction", true}}), {}, 0, false, "mount locked", nullptr,
         "Current system is locked, will prompt for unlock."},
        {"locked volume without action", sourceValue("locked", 1, 0), {}, 0, false, "", nullptr, nullptr},
        {"backup container (2)", sourceValue("tm", 2, 3), {sourceValue("b1", 5, 3)}, 3, false, "", nullptr, nullptr},
        {"share with two backups", sourceValue("share", 6, 3), {sourceValue("b1", 5, 3), sourceValue("b2", 5, 3)}, 2, false,
         "", nullptr, nullptr},
        {"share with one unmounted backup", sourceValue("share", 6, 3), {sourceValue("b1", 7, 0)}, 0, false, "mount b1",
         nullptr, nullptr},
        {"share with one mounted backup", sourceValue("share", 6, 3), {sourceValue("b1", 7, 3)}, 3, false, "", nullptr,
         nullptr},
        {"unmounted container (7)", sourceValue("c", 7, 0), {}, 0, false, "mount c", nullptr, "Mounting selected system:\nc (c)"},
        {"mounted container (13)", sourceValue("c", 13, 3), {sourceValue("b1", 5, 3)}, 3, false, "", nullptr, nullptr},
        {"mounted image", sourceValue("img", 8, 3), {sourceValue("v1", 5, 3)}, 4, false, "", nullptr, nullptr},
        {"unmounted plain image", sourceValue("img", 8, 0), {}, 0, false, "mount img", nullptr, nullptr},
        {"unusable (9)", sourceValue("bad", 9, 3), {}, 0, false, "", "INELIGIBLE_DIALOG_MESSAGE", nullptr},
        {"unusable (12)", sourceValue("bad", 12, 3), {}, 0, false, "", "INELIGIBLE_DIALOG_MESSAGE", nullptr},
        {"ineligible disk", sourceValue("old", 0, 3, {{"Ineligible", true}}), {}, 0, false, "", "INELIGIBLE_DIALOG_MESSAGE",
         "Current system is ineligible"},
        {"unconnected computer", sourceValue("ada", 10, 0), {}, 0, false, "mount ada", nullptr, nullptr},
        {"Windows PC", sourceValue("pc", 11, 0), {}, 0, false, "mount pc", nullptr, nullptr},
        {"kind 14", sourceValue("odd", 14, 3), {}, 0, false, "", nullptr, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        scanner = std::make_shared<FakeSourceScanner>();
        finals.clear();
        Value value = c.source;
        if (!c.children.empty()) value["Children"] = Value(platform::Array(c.children.begin(), c.children.end()));
        scanner->add(sourceValue("other", 0, 0));
        auto source = scanner->add(value);
        make();
        choose(source);
        pressContinue();
        EXPECT_EQ(picker->detailViewTabIndex(), c.tab);
        EXPECT_EQ(finals.size(), c.final ? 1u : 0u);
        if (!c.call.empty()) {
            EXPECT_TRUE(scanner->called(c.call)) << ::testing::PrintToString(scanner->calls);
        }
        if (c.call.empty()) {
            EXPECT_TRUE(scanner->calls.empty()) << ::testing::PrintToString(scanner->calls);
        }
        if (c.alert) {
            EXPECT_TRUE(alertShows(c.alert));
            answer(picker->shownAlert()->buttons().size() > 1 ? "CANCEL_BUTTON" : "OK_BUTTON");
        } else {
            EXPECT_FALSE(picker->shownAlert());
        }
        if (c.logLine) {
            EXPECT_TRUE(logged(log, c.logLine));
        }
    }
}

TEST_F(PickerTest, AnEncryptedImageAsksItsPasswordAndForgetsItWhenTheSheetCloses) {
    auto image = scanner->add(sourceValue("img", 8, 0, {{"Encrypted", true}, {"TotalSystems", 1}}));
    scanner->add(sourceValue("disk", 0, 3));
    make();
    choose(image);
    pressContinue();
    ASSERT_TRUE(driver.exists(AuthenticatedMountWindowController::kPasswordField));
    ASSERT_TRUE(driver.type(AuthenticatedMountWindowController::kPasswordField, "wrong-one"));
    ASSERT_TRUE(driver.press(AuthenticatedMountWindowController::kCancelButton));
    pump();
    EXPECT_FALSE(picker->authMountWindowController().holdsPassword());
    EXPECT_TRUE(scanner->calls.empty()) << "cancelling leaves the image locked";

    // Continue again: the sheet is back, empty, and Unlock hands the password over.
    pressContinue();
    ASSERT_TRUE(driver.type(AuthenticatedMountWindowController::kPasswordField, "backup-secret-7"));
    ASSERT_TRUE(driver.press(AuthenticatedMountWindowController::kUnlockButton));
    pump();
    EXPECT_TRUE(scanner->called("mountWithCredentials img"));
    EXPECT_EQ(scanner->lastCredentials, "backup-secret-7");
    EXPECT_FALSE(picker->authMountWindowController().isShown());
    EXPECT_FALSE(picker->authMountWindowController().holdsPassword());
    EXPECT_FALSE(driver.exists(AuthenticatedMountWindowController::kPasswordField));
    for (const auto& line : log.texts()) {
        EXPECT_EQ(line.find("backup-secret-7"), std::string::npos) << line;
    }

    // Mounted while selected, it opens in the backups list; Continue on a mounted one opens its volumes.
    scanner->change(image, 3, {{"FoundSystems", 1}, {"Children", Value::array({sourceValue("v1", 5, 3)})}});
    pump();
    EXPECT_EQ(picker->detailViewTabIndex(), SourceTabBackups);
}

TEST_F(PickerTest, ContinueAvailabilityFollowsTheTabAndTheSelection) {
    auto only = scanner->add(sourceValue("disk", 0, 3));
    make();
    // One source and nothing selected: Continue may be pressed and picks it.
    EXPECT_TRUE(picker->selectActionAvailable());
    pressContinue();
    ASSERT_EQ(finals.size(), 1u);
    EXPECT_EQ(finals[0], only);
    EXPECT_EQ(picker->highlightedSystem(), only);
    // Once final, nothing more may be pressed until the reset.
    EXPECT_FALSE(picker->selectActionAvailable());
    picker->resetForNewSelection(true);
    EXPECT_TRUE(picker->selectActionAvailable());

    // A share: Continue needs a share in its list.
    auto share = scanner->add(sourceValue("share", 6, 3, {{"Children", Value::array({sourceValue("b1", 5, 3), sourceValue("b2", 5, 0)})}}));
    picker->displaySystemsChanged();
    choose(share);
    pressContinue();
    ASSERT_EQ(picker->detailViewTabIndex(), SourceTabShares);
    EXPECT_FALSE(picker->selectActionAvailable());
    picker->selectInDetailList(share->children[0]);
    EXPECT_TRUE(picker->selectActionAvailable());
    EXPECT_TRUE(picker->otherActionAvailable() == false);
}

TEST_F(PickerTest, TheBackupsListAllowsContinueByTheBackupsState) {
    struct Case {
        const char* what;
        Value backup;
        bool available;
    };
    const std::vector<Case> cases = {
        {"not mounted", sourceValue("b", 7, 0), true},
        {"mounting", sourceValue("b", 7, 2), false},
        {"failed", sourceValue("b", 7, 4), false},
        {"mounted with systems", sourceValue("b", 7, 3, {{"Children", Value::array({sourceValue("s", 5, 3)})}}), true},
        {"mounted system of kind 5", sourceValue("b", 5, 3), true},
        {"mounted, empty", sourceValue("b", 7, 3), false},
        {"encrypted image, nothing found", sourceValue("b", 8, 4, {{"Encrypted", true}, {"StateError", 2}}), true},
        {"image still mounting", sourceValue("b", 8, 1, {{"Encrypted", true}}), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        scanner = std::make_shared<FakeSourceScanner>();
        auto container = scanner->add(sourceValue("tm", 2, 3, {{"Children", Value::array({c.backup})}}));
        make();
        choose(container);
        pressContinue();
        ASSERT_EQ(picker->detailViewTabIndex(), SourceTabBackups);
        picker->selectInDetailList(container->children[0]);
        EXPECT_EQ(picker->selectActionAvailable(), c.available);
    }
}

TEST_F(PickerTest, UpdateAndBetaChecksBeforeTheFinalChoice) {
    struct Case {
        const char* what;
        std::uint64_t updateType;
        bool beta;
        std::vector<const char*> answers;  // alert buttons pressed in turn
        std::optional<bool> enrol;         // the beta sheet's answer, when it is shown
        bool final;
        std::vector<std::string> handlers;
        bool reset;
    };
    const std::vector<Case> cases = {
        {"no update, no beta", 0, false, {}, std::nullopt, true, {}, false},
        {"compulsory update accepted", 2, false, {"BUTTON_UPDATE"}, std::nullopt, false, {"update 2"}, false},
        {"compulsory update cancelled", 2, false, {"CANCEL_BUTTON"}, std::nullopt, false, {}, true},
        {"optional update skipped", 1, false, {"SKIP_BUTTON"}, std::nullopt, true, {}, false},
        {"optional update skipped, beta declined", 1, true, {"SKIP_BUTTON"}, false, true, {}, false},
        {"compulsory update, beta declined", 2, true, {"BUTTON_UPDATE"}, false, false, {}, true},
        {"compulsory update, beta joined", 2, true, {"BUTTON_UPDATE"}, true, false, {"enrol 7", "update 2"}, false},
        {"no update, beta joined", 0, true, {}, true, true, {"enrol 7"}, false},
    };
    for (const std::int64_t kind : {0, 10}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (kind == 10 ? " (network)" : " (disk)"));
            scanner = std::make_shared<FakeSourceScanner>();
            finals.clear();
            handlers.clear();
            int sheets = 0;
            checks.updateTypeFor = [&](const MigrationSourceSystem&) { return c.updateType; };
            checks.shouldEnrollIntoBeta = [&](std::int64_t program) { return c.beta && program == 7; };
            checks.showBetaSheet = [&](platform::ui::Window*, const std::string&, std::int64_t, bool,
                                       std::function<void(bool)> result) {
                ++sheets;
                result(c.enrol.value_or(false));
            };
            // A network computer that is already connected goes on as a disk does.
            auto source = scanner->add(sourceValue("src", kind, 3, {{"BetaProgram", 7}, {"Version", "15.2"}}));
            scanner->add(sourceValue("other", 0, 0));
            make();
            choose(source);
            pressContinue();
            for (const char* button : c.answers) {
                ASSERT_TRUE(picker->shownAlert()) << button;
                if (std::string(button) == "SKIP_BUTTON" || c.updateType == 2) {
                    EXPECT_EQ(picker->shownAlert()->buttons().size(), c.updateType == 2 ? 2u : 3u);
                }
                EXPECT_EQ(picker->shownAlert()->informativeText(),
                          SourceStrings::formatted(c.updateType == 2 ? "ALERT_DESCRIPTION_COMPULSORY_UPDATE"
                                                                     : "ALERT_DESCRIPTION_OPTIONAL_UPDATE",
                                                   {"15.2"}));
                ASSERT_TRUE(answer(button));
            }
            pump();
            EXPECT_EQ(sheets, c.enrol ? 1 : 0);
            EXPECT_EQ(finals.size(), c.final ? 1u : 0u);
            EXPECT_EQ(handlers, c.handlers);
            if (c.reset) {
                EXPECT_FALSE(picker->highlightedSystem());
            }
        }
    }
}

TEST_F(PickerTest, ANetworkComputerConnectsThenProceedsOrFailsWithItsAlert) {
    auto ada = scanner->add(sourceValue("ada", 10, 0, {{"Name", "Ada's computer"}}));
    scanner->add(sourceValue("disk", 0, 3));
    make();
    choose(ada);
    pressContinue();
    EXPECT_TRUE(scanner->called("mount ada"));
    EXPECT_TRUE(picker->isWaitingForNetworkSourceConnection());
    EXPECT_EQ(picker->highlightedSystem(), ada);
    EXPECT_EQ(picker->statusText(), text("SELECT_SOURCE_PREPARING_SELECTION"));
    scanner->change(ada, 1);
    pump();
    EXPECT_FALSE(picker->selectActionAvailable()) << "the passcode is not known yet";
    scanner->change(ada, 3);
    pump();
    ASSERT_EQ(finals.size(), 1u);
    EXPECT_FALSE(picker->isWaitingForNetworkSourceConnection());
    // A change after the final choice is ignored.
    scanner->change(ada, 4, {{"StateError", 1}});
    pump();
    EXPECT_FALSE(picker->shownAlert());
    EXPECT_TRUE(logged(log, "Changed: Ada's computer (ada) [state] is ignored as we finalized: Ada's computer (ada)"));

    // Another try that fails: the alert names it, and OK empties the grid's selection.
    picker->resetForNewSelection(true);
    scanner->change(ada, 0);
    choose(ada);
    pressContinue();
    scanner->change(ada, 4, {{"StateError", 1}});
    pump();
    ASSERT_TRUE(alertShows("SELECT_SOURCE_CONNECT_FAILED_ALERT_TITLE"));
    EXPECT_EQ(picker->shownAlert()->informativeText(),
              SourceStrings::formatted("SELECT_SOURCE_CONNECT_FAILED_ALERT_DESCRIPTION", {"Ada's computer"}));
    EXPECT_FALSE(picker->isWaitingForNetworkSourceConnection());
    EXPECT_FALSE(picker->highlightedSystem());
    ASSERT_TRUE(answer("OK_BUTTON"));
    EXPECT_FALSE(picker->selectedSystem());

    // Connected while ineligible: un-highlighted, not proceeded with.
    finals.clear();
    scanner->change(ada, 0);
    choose(ada);
    pressContinue();
    scanner->change(ada, 3, {{"Ineligible", true}});
    pump();
    EXPECT_TRUE(finals.empty());
    EXPECT_FALSE(picker->highlightedSystem());
}

TEST_F(PickerTest, TheComputerThatAnswersTheNearbyDeviceIsChosenAndConnectedWithThePasscode) {
    scanner->add(sourceValue("disk", 0, 3));
    auto ada = scanner->add(sourceValue("ada", 10, 0, {{"Name", "Ada's computer"}}));
    auto bob = scanner->add(sourceValue("bob", 10, 0, {{"Name", "Bob's computer"}}));
    scanner->passcode = "6F1C0D3A-8E2B-4C55-9A7D-2B1E0F4C3A99";
    make();
    EXPECT_EQ(scanner->advertised, 1) << "the picker asks the scanner to advertise once";

    // The answer arrives as the scanner's notice; the picker takes it on the next turn.
    scanner->tell([&](SourceScannerListener& l) { l.nearbyDeviceResponded(ada); });
    EXPECT_FALSE(picker->selectedSystem());
    pump();
    EXPECT_EQ(picker->selectedSystem(), ada);
    EXPECT_EQ(picker->highlightedSystem(), ada);
    EXPECT_TRUE(scanner->called("mountWithCredentials ada"));
    EXPECT_EQ(scanner->lastCredentials, scanner->passcode);
    EXPECT_TRUE(picker->isWaitingForNetworkSourceConnection());
    scanner->change(ada, 3);
    pump();
    ASSERT_EQ(finals.size(), 1u);
    EXPECT_EQ(finals[0], ada);

    // Another computer chosen by the person connects plainly.
    picker->resetForNewSelection(true);
    choose(bob);
    pressContinue();
    EXPECT_TRUE(scanner->called("mount bob"));
    EXPECT_FALSE(scanner->called("mountWithCredentials bob"));
}

TEST_F(PickerTest, AWindowsComputerMeetsTheFileProviderCheckOnceConnected) {
    auto pc = scanner->add(sourceValue("pc", 11, 0, {{"FileProviderBusy", true}}));
    scanner->add(sourceValue("disk", 0, 3));
    make();
    choose(pc);
    pressContinue();
    scanner->change(pc, 3);
    pump();
    ASSERT_TRUE(alertShows("MIGRATION_STARTUP_WARNING_TITLE"));
    announced.clear();
    ASSERT_TRUE(answer("GO_BACK_BUTTON"));
    EXPECT_TRUE(finals.empty());
    EXPECT_EQ(picker->highlightedSystem(), pc);
    EXPECT_NE(std::find(announced.begin(), announced.end(), "selectActionAvailable"), announced.end());
    pressContinue();
    ASSERT_TRUE(alertShows("MIGRATION_STARTUP_WARNING_TITLE"));
    ASSERT_TRUE(answer("MIGRATION_BUTTON_PROCEED"));
    EXPECT_EQ(finals.size(), 1u);
}

TEST_F(PickerTest, BackClosesListsInTurnAndDisconnectsAConnectingComputer) {
    auto container = scanner->add(sourceValue("tm", 2, 3, {{"Children", Value::array({sourceValue("img", 8, 0)})}}));
    auto ada = scanner->add(sourceValue("ada", 10, 0));
    make();
    EXPECT_TRUE(picker->pressedBackButton()) << "nothing open: the page may go back";
    choose(container);
    pressContinue();
    // The image chosen in the backups list opens its volumes once it is mounted.
    auto image = container->children[0];
    picker->selectInDetailList(image);
    scanner->change(image, 3, {{"Children", Value::array({sourceValue("v", 5, 3)})}});
    pump();
    ASSERT_EQ(picker->detailViewTabIndex(), SourceTabVolumes);
    EXPECT_FALSE(picker->pressedBackButton());
    EXPECT_EQ(picker->detailViewTabIndex(), SourceTabBackups);
    EXPECT_EQ(picker->highlightedSystem(), container);
    EXPECT_FALSE(picker->pressedBackButton());
    EXPECT_EQ(picker->detailViewTabIndex(), SourceTabGrid);
    EXPECT_FALSE(picker->highlightedSystem());

    // Without a notice, as the state stands when the person goes back.
    auto silently = [&](std::int64_t state) {
        Value value = ada->value();
        value["State"] = state;
        ada->update(value);
    };
    for (const std::int64_t state : {0, 1, 2, 3, 4}) {
        SCOPED_TRACE(state);
        silently(0);
        choose(ada);
        pressContinue();
        ASSERT_EQ(picker->highlightedSystem(), ada);
        scanner->calls.clear();
        silently(state);
        EXPECT_FALSE(picker->pressedBackButton());
        EXPECT_EQ(scanner->called("unmount ada"), state != 0 && state != 4);
        EXPECT_FALSE(picker->highlightedSystem());
        EXPECT_FALSE(picker->isWaitingForNetworkSourceConnection());
    }
}

TEST_F(PickerTest, RemovalsResetTheHighlightOrCloseOnlyTheirList) {
    auto share = scanner->add(sourceValue("share", 6, 3, {{"Children", Value::array({sourceValue("b1", 5, 3), sourceValue("b2", 5, 3)})}}));
    auto disk = scanner->add(sourceValue("disk", 0, 3));
    make();
    choose(share);
    pressContinue();
    ASSERT_EQ(picker->detailViewTabIndex(), SourceTabShares);
    // The share is also the highlighted source: removing it resets everything.
    scanner->remove(share);
    pump();
    EXPECT_FALSE(picker->highlightedSystem());
    EXPECT_FALSE(picker->selectShareSystem());
    EXPECT_EQ(picker->detailViewTabIndex(), SourceTabGrid);

    auto tm = scanner->add(sourceValue("tm", 2, 3, {{"Children", Value::array({sourceValue("b1", 5, 3)})}}));
    picker->displaySystemsChanged();
    choose(tm);
    pressContinue();
    ASSERT_EQ(picker->selectBackupsSystem(), tm);
    // Removing another source changes nothing open.
    scanner->remove(disk);
    pump();
    EXPECT_EQ(picker->detailViewTabIndex(), SourceTabBackups);
}

TEST_F(PickerTest, ChoosingAnUnusableSourceWithTheMouseClearsTheGrid) {
    scanner->add(sourceValue("disk", 0, 3));
    auto bad = scanner->add(sourceValue("bad", 12, 3, {{"StateText", "Damaged"}}));
    make();
    picker->selectInGrid(bad, true);
    pump();
    ASSERT_TRUE(alertShows("INELIGIBLE_DIALOG_MESSAGE"));
    EXPECT_EQ(picker->shownAlert()->informativeText(), "Damaged");
    ASSERT_TRUE(answer("OK_BUTTON"));
    EXPECT_FALSE(picker->selectedSystem());
}

TEST_F(PickerTest, TheStatusLineReachesTheHostOnlyWhileOnScreen) {
    make();
    EXPECT_EQ(spinner.back(), "show " + text("SELECT_SOURCE_DEFAULT_SPINNER_DESCRIPTION"));
    picker->viewWillDisappear();
    EXPECT_EQ(spinner.back(), "hide ");
    const auto count = spinner.size();
    scanner->add(sourceValue("disk", 0, 3));
    picker->displaySystemsChanged();
    EXPECT_EQ(spinner.size(), count);
    picker->viewWillAppear();
    EXPECT_EQ(spinner.back(), "hide ");
}

TEST_F(PickerTest, TheWiFiNetworkIsShownWhileThisComputerIsOnOne) {
    scanner->add(sourceValue("disk", 0, 3));
    auto wifi = std::make_shared<fakes::FakeWiFiService>();
    auto network = [](const std::string& ssid, const std::string& bssid) {
        platform::wifi::WiFiNetwork out;
        out.ssidString = ssid;
        out.ssid = platform::wifi::ssidBytes(ssid);
        out.bssid = bssid;
        return out;
    };
    wifi->addNetwork(network("Home", "aa:bb:cc:00:00:01"));
    wifi->addNetwork(network("Office", "aa:bb:cc:00:00:02"));
    make();
    // Not on a network: nothing shown.
    auto controller = MigrationWiFiController::make(wifi);
    picker->bindWirelessNetwork(controller);
    pump();
    EXPECT_FALSE(picker->shouldShowWirelessNetworkName());
    auto* edit = driver.findOrNull(SelectSourceViewController::kEditWifiButton);
    ASSERT_TRUE(edit);
    EXPECT_TRUE(edit->isHiddenOrHasHiddenAncestor());

    // Joining a network is announced by the service and read off the window's thread.
    platform::wifi::JoinRequest join;
    join.network = network("Office", "aa:bb:cc:00:00:02");
    ASSERT_FALSE(wifi->join("wl0", join));
    ASSERT_TRUE(testing_support::pumpUntil([&] { return picker->currentWirelessNetworkName() == "Office"; }));
    EXPECT_EQ(picker->currentWirelessBSSName(), "aa:bb:cc:00:00:02");
    EXPECT_TRUE(picker->shouldShowWirelessNetworkName());
    EXPECT_FALSE(edit->isHiddenOrHasHiddenAncestor());
    EXPECT_TRUE(driver.exists(SourceStrings::formatted("SELECT_SOURCE_WIFI_NETWORK_FORMAT", {"Office"})));
    bool edited = false;
    picker->setEditWifiHandler([&] { edited = true; });
    ASSERT_TRUE(driver.press(SelectSourceViewController::kEditWifiButton));
    EXPECT_TRUE(edited);
}

TEST_F(PickerTest, WindowsModeShowsThePairingInstructionsWithTheProductName) {
    checks.productName = [] { return "Arvenel 15"; };
    make();
    picker->setMigrateMode(4);
    EXPECT_EQ(scanner->filter, SourceDisplayFilter::WindowsOnly);
    EXPECT_EQ(picker->detailViewTabIndex(), SourceTabWindowsPairing);
    EXPECT_EQ(picker->headingText(), text("SELECT_SOURCE_WINDOWS_HEADER"));
    EXPECT_EQ(picker->instructionsText(), SourceStrings::formatted("PAIRING_INSTRUCTIONS", {"Arvenel 15"}));
    picker->setMigrateMode(1);
    EXPECT_EQ(scanner->filter, SourceDisplayFilter::ExcludingWindows);
    EXPECT_EQ(picker->headingText(), text("SELECT_SOURCE_GENERIC_HEADER"));
}

TEST_F(PickerTest, TheConnectToServerSheetReadsTheAddressAndAwaitsTheShare) {
    auto disk = scanner->add(sourceValue("disk", 0, 3));
    auto known = scanner->add(sourceValue("smb://nas.local/Known", 6, 3));
    make();
    struct Case {
        const char* typed;
        std::string status;
        std::string added;  // the address handed to the scanner ("" none)
        std::string field;  // the field afterwards
    };
    const std::vector<Case> cases = {
        {"    ", text("MIGRATE_SOURCE_MOUNT_INVALID_URL"), "", "    "},
        {" smb://nas.local/Known ", text("MIGRATE_SOURCE_MOUNT_DUPLICATE_URL"), "", " smb://nas.local/Known "},
        {"http://nas.local/", text("MIGRATE_SOURCE_MOUNT_INVALID_URL"), "", "http://nas.local/"},
        {"elsewhere", text("MIGRATE_SOURCE_MOUNT_INVALID_URL"), "", "elsewhere"},
        {" nas.local/Backups ", text("CONNECTING_TO_NETWORK"), "smb://nas.local/Backups", "smb://nas.local/Backups"},
        {"nas.local/Ada Backups", text("CONNECTING_TO_NETWORK"), "smb://nas.local/Ada%20Backups", "smb://nas.local/Ada%20Backups"},
        {"smb://ada:pw-in-url@nas.local/Vault", text("CONNECTING_TO_NETWORK"), "smb://ada:pw-in-url@nas.local/Vault",
         "smb://ada:pw-in-url@nas.local/Vault"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        scanner->calls.clear();
        picker->pressedConnectOther();
        pump();
        ASSERT_TRUE(driver.exists(ConnectOtherServerSheet::kAddressField));
        ASSERT_TRUE(driver.type(ConnectOtherServerSheet::kAddressField, c.typed));
        ASSERT_TRUE(driver.press(ConnectOtherServerSheet::kConnectButton));
        pump();
        auto& sheet = picker->connectOtherServerSheet();
        EXPECT_EQ(sheet.connectOtherServerStatus(), c.status);
        EXPECT_EQ(sheet.connectOtherServer(), c.field);
        EXPECT_EQ(scanner->called("addRemoteShare " + c.added), !c.added.empty());
        EXPECT_EQ(driver.exists(ConnectOtherServerSheet::kAddressField), c.added.empty()) << "the sheet stays for another try";
        if (c.added.empty()) {
            ASSERT_TRUE(driver.press(ConnectOtherServerSheet::kCancelButton));
            pump();
        }
    }
    for (const auto& line : log.texts()) {
        EXPECT_EQ(line.find("pw-in-url"), std::string::npos) << line;
    }

    // The share the scanner adds next is chosen and Continue pressed by itself.
    auto share = scanner->add(sourceValue("smb://nas.local/Vault", 6, 3, {{"Children", Value::array({sourceValue("v1", 5, 3), sourceValue("v2", 5, 3)})}}));
    scanner->announceAdded(share);
    pump();
    EXPECT_EQ(picker->selectedSystem(), share);
    EXPECT_EQ(picker->detailViewTabIndex(), SourceTabShares);
    (void)disk;
    (void)known;
}

Value datedBackup(const std::string& volume, double unixSeconds, bool latest) {
    Value record = Value::dictionary({{"mount_point", "/Volumes/Backups"},
                                      {"daDisk_id", "disk4s2"},
                                      {"remoteDisk_id", ""},
                                      {"volume_info", volume},
                                      {"backup_date", platform::Date::fromUnixSeconds(unixSeconds)}});
    if (latest) record["is_latest"] = true;
    return record;
}

// A backed-up system's dated backups follow it in the backups list. The
// system stands for its newest backup, which is the system itself, looked up
// on the next turn; an older one is made a source by the scanner first. Both
// pass the same checks before they become the final choice.
TEST_F(PickerTest, DatedBackupsAreListedAndChosenByTheirDate) {
    Value alan = sourceValue("alan", 5, 3,
                             {{"Backup", true},
                              {"VolumeName", "System Disk"},
                              {"SystemName", "Alan's computer"},
                              {"DatedBackups", Value::array({datedBackup("alan", 1790000000, true),
                                                             datedBackup("alan@older", 1780000000, false),
                                                             datedBackup("alan@gone", 1770000000, false)})}});
    auto container = scanner->add(sourceValue("tm", 2, 3, {{"Children", Value::array({alan})}}));
    scanner->add(sourceValue("disk", 0, 3));
    scanner->creatable["alan@older"] = sourceValue("alan@older", 5, 3, {{"Backup", true}, {"Name", "Alan's computer"}});
    make();
    choose(container);
    pressContinue();
    ASSERT_EQ(picker->detailViewTabIndex(), SourceTabBackups);
    const auto& items = picker->detailListItems();
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(std::get<SourceSystemPtr>(items[0]), container->children[0]);
    for (std::size_t i = 1; i < items.size(); ++i) {
        EXPECT_TRUE(std::holds_alternative<Value>(items[i])) << i;
    }

    // The system: its newest backup, the system itself, checked on the next turn.
    picker->selectInDetailList(container->children[0]);
    ASSERT_TRUE(picker->selectActionAvailable());
    EXPECT_TRUE(picker->pressedSelectButton()) << "the check of a dated backup is deferred";
    EXPECT_TRUE(finals.empty());
    pump();
    ASSERT_EQ(finals.size(), 1u);
    EXPECT_EQ(finals[0], container->children[0]);
    EXPECT_EQ(scanner->finalSelection, "alan");
    EXPECT_FALSE(scanner->called("createSystemForBackup alan"));

    // An older one: the scanner makes its source, which is checked and chosen.
    picker->resetForNewSelection(false);
    ASSERT_EQ(picker->detailViewTabIndex(), SourceTabBackups) << "a partial reset keeps the open list";
    finals.clear();
    picker->selectDatedBackupInDetailList("alan@older");
    ASSERT_TRUE(picker->selectActionAvailable());
    EXPECT_TRUE(picker->pressedSelectButton());
    pump();
    EXPECT_TRUE(scanner->called("createSystemForBackup alan@older"));
    ASSERT_EQ(finals.size(), 1u);
    EXPECT_EQ(finals[0]->identifier, "alan@older");
    EXPECT_EQ(scanner->finalSelection, "alan@older");
    EXPECT_TRUE(logged(log, "Created system (Alan's computer - alan@older) with backup info: {volume_info = alan@older, "
                            "mount_point = /Volumes/Backups, daDisk_id = disk4s2, remoteDisk_id = , "
                            "backup_date = " + platform::Date::fromUnixSeconds(1780000000).iso8601() + "}"));

    // One the scanner cannot make: no source, nothing more.
    picker->resetForNewSelection(false);
    finals.clear();
    picker->selectDatedBackupInDetailList("alan@gone");
    picker->pressedSelectButton();
    pump();
    EXPECT_TRUE(finals.empty());
    EXPECT_TRUE(logged(log, "Current system is nil"));
    EXPECT_FALSE(picker->shownAlert());

    // A record without its date is not one Continue can act on.
    Value undated = datedBackup("alan@undated", 1760000000, false);
    undated.dictionaryValue()->erase("backup_date");
    EXPECT_FALSE(SelectSourceViewController::isCompleteDatedBackup(undated));
    EXPECT_TRUE(SelectSourceViewController::isCompleteDatedBackup(datedBackup("alan@older", 1780000000, false)));
}

// A backup image stands for the newest backup of its first system once its
// systems are known; while it mounts it stands for nothing.
TEST_F(PickerTest, ABackupImageStandsForItsFirstSystemsNewestBackup) {
    Value image = sourceValue("img", 8, 3,
                              {{"FoundSystems", 1},
                               {"TotalSystems", 1},
                               {"Children", Value::array({sourceValue("alan", 5, 3,
                                                                      {{"Backup", true},
                                                                       {"DatedBackups", Value::array({datedBackup(
                                                                                            "alan", 1790000000, true)})}})})}});
    auto container = scanner->add(sourceValue("tm", 2, 3, {{"Children", Value::array({image})}}));
    make();
    choose(container);
    pressContinue();
    auto bundle = container->children[0];
    picker->selectInDetailList(bundle);
    auto dated = picker->getUserSelectedDatedBackupInfo();
    ASSERT_TRUE(dated);
    EXPECT_EQ(*dated->record.find("volume_info"), Value("alan"));
    EXPECT_FALSE(dated->encryptedSystem);
    scanner->change(bundle, 2);
    pump();
    picker->selectInDetailList(bundle);
    EXPECT_FALSE(picker->getUserSelectedDatedBackupInfo());
    EXPECT_FALSE(picker->selectActionAvailable());
}

// The shares and volumes lists are drawn as wide as their rows need, from
// 286 points up; a row of 600 points or more widens nothing; the scroller
// counts unless the system draws overlay scrollers. Other lists take the
// width.
TEST_F(PickerTest, TheSharesAndVolumesListsAreAsWideAsTheirRowsNeed) {
    const std::string medium = "Backups of the design studio's shared drive, kept weekly";
    const std::string wide(160, 'W');
    for (const bool overlay : {false, true}) {
        SCOPED_TRACE(overlay ? "overlay scrollers" : "legacy scrollers");
        scanner = std::make_shared<FakeSourceScanner>();
        checks.prefersOverlayScrollers = [overlay] { return overlay; };
        auto share = scanner->add(sourceValue(
            "share", 6, 3,
            {{"Children", Value::array({sourceValue("b1", 7, 0), sourceValue("b2", 7, 0, {{"Name", medium}}),
                                        sourceValue("b3", 7, 0, {{"Name", wide}})})}}));
        auto emptyShare = scanner->add(sourceValue("empty", 6, 3));
        make();
        choose(share);
        pressContinue();
        ASSERT_EQ(picker->detailViewTabIndex(), SourceTabShares);
        const double mediumWidth = SelectSourceViewController::detailRowWidth(SourceDetailItem(share->children[1]));
        ASSERT_GT(mediumWidth, 286);
        ASSERT_LT(mediumWidth, 600);
        ASSERT_GE(SelectSourceViewController::detailRowWidth(SourceDetailItem(share->children[2])), 600);
        const double expected = mediumWidth + 2 * 3 + (overlay ? 0 : 15);
        EXPECT_DOUBLE_EQ(picker->detailTableWidthConstant(), expected);
        window->layoutIfNeeded();
        auto* table = driver.find<platform::ui::TableView>(SelectSourceViewController::kDetailList);
        ASSERT_TRUE(table);
        EXPECT_DOUBLE_EQ(table->frame().width(), expected);
        EXPECT_NEAR(table->frame().midX(), table->superview()->bounds().midX(), 0.5) << "centred";
        // Its rows are drawn inside it.
        ASSERT_EQ(table->numberOfRows(), 3);
        EXPECT_GT(table->frame().height(), 0);
        EXPECT_GT(table->superview()->frame().height(), 0);
        EXPECT_FALSE(table->isHiddenOrHasHiddenAncestor());
        EXPECT_EQ(table->rowView(1)->frame().width(), expected);
        EXPECT_GT(table->rowView(1)->frame().height(), 0);
        EXPECT_LE(table->rowView(2)->frame().maxY(), table->frame().height());

        // A share without rows: 286 points with the spacing and the scroller.
        picker->pressedBackButton();
        choose(emptyShare);
        pressContinue();
        ASSERT_EQ(picker->detailViewTabIndex(), SourceTabShares);
        EXPECT_DOUBLE_EQ(picker->detailTableWidthConstant(), 286 + 2 * 3 + (overlay ? 0 : 15));
    }
    // A backups list takes the width; its table is not recalculated.
    scanner = std::make_shared<FakeSourceScanner>();
    auto container = scanner->add(sourceValue("tm", 2, 3, {{"Children", Value::array({sourceValue("b", 7, 0)})}}));
    make();
    choose(container);
    pressContinue();
    window->layoutIfNeeded();
    auto* table = driver.find<platform::ui::TableView>(SelectSourceViewController::kDetailList);
    ASSERT_TRUE(table);
    EXPECT_DOUBLE_EQ(table->frame().width(), table->superview()->bounds().width());
    EXPECT_TRUE(picker->recalculateDetailTableViewForTab(SourceTabBackups));
    EXPECT_FALSE(picker->recalculateDetailTableViewForTab(SourceTabSnapshots));
    EXPECT_TRUE(logged(log, "Unable to recalculate detail table view for tab: 7"));
}

// The source worked on is lifted out of the grid: its picture fades in over
// the grid, which fades out and hides, then slides to the left edge; un-
// highlighted, it slides back, the grid shows and fades in, the picture goes.
// All on the run loop's clock.
TEST_F(PickerTest, TheHighlightedSourceIsLiftedOutOfTheGridAndPutBack) {
    scanner->add(sourceValue("disk", 0, 3));
    auto ada = scanner->add(sourceValue("ada", 10, 0, {{"Name", "Ada's computer"}}));
    make();
    auto* grid = driver.find<platform::ui::CollectionView>(SelectSourceViewController::kGrid);
    ASSERT_TRUE(grid);
    choose(ada);
    window->layoutIfNeeded();
    const platform::ui::Rect item = grid->itemView({0, 1})->frameInWindow();
    const platform::ui::Rect pickerFrame = picker->view()->frameInWindow();
    picker->pressedSelectButton();
    ASSERT_EQ(picker->highlightedSystem(), ada);
    auto* lifted = picker->highlightingView();
    ASSERT_TRUE(lifted);
    EXPECT_FALSE(lifted->hidden());
    EXPECT_DOUBLE_EQ(lifted->presentationAlpha(), 0);
    // While the grid is hidden, a screen reader finds the lifted item, read with its state.
    EXPECT_TRUE(lifted->isAccessibilityElement());
    EXPECT_EQ(lifted->accessibilityName(), "Ada's computer");
    const double itemX = item.minX() - pickerFrame.minX();
    EXPECT_DOUBLE_EQ(picker->highlightingViewXPosConstraint()->constant(), itemX);
    window->layoutIfNeeded();
    EXPECT_EQ(lifted->frame().size, item.size);

    driver.advance(std::chrono::milliseconds(125));
    EXPECT_GT(lifted->presentationAlpha(), 0);
    EXPECT_LT(grid->presentationAlpha(), 1);
    EXPECT_FALSE(grid->hidden());
    driver.advance(std::chrono::milliseconds(125));
    EXPECT_TRUE(picker->isGridLifted());
    EXPECT_TRUE(grid->hidden());
    EXPECT_DOUBLE_EQ(lifted->presentationAlpha(), 1);
    driver.advance(std::chrono::milliseconds(250));
    if (itemX > 0) {
        EXPECT_LT(picker->highlightingViewXPosConstraint()->constant(), itemX);
    }
    driver.advance(std::chrono::milliseconds(250));
    EXPECT_EQ(picker->highlightingViewXPosConstraint()->constant(), 0);

    // Back disconnects and un-highlights: the picture slides back first.
    EXPECT_FALSE(picker->pressedBackButton());
    EXPECT_TRUE(grid->hidden());
    driver.advance(std::chrono::milliseconds(500));
    EXPECT_DOUBLE_EQ(picker->highlightingViewXPosConstraint()->constant(), itemX);
    EXPECT_FALSE(grid->hidden());
    EXPECT_FALSE(picker->isGridLifted());
    EXPECT_FALSE(lifted->hidden());
    driver.advance(std::chrono::milliseconds(250));
    EXPECT_TRUE(lifted->hidden());
    EXPECT_DOUBLE_EQ(grid->presentationAlpha(), 1);

    // With nothing selected any more, everything is put back at once.
    choose(ada);
    picker->pressedSelectButton();
    driver.advance(std::chrono::milliseconds(750));
    ASSERT_TRUE(grid->hidden());
    picker->resetForNewSelection(true);
    EXPECT_TRUE(lifted->hidden());
    EXPECT_FALSE(grid->hidden());
    EXPECT_DOUBLE_EQ(grid->presentationAlpha(), 1);
}

// The server alert's first answer proceeds with the source at once (a disk
// becomes final without the later tests, a network computer connects); its
// second resets the picker. A beta sheet that ends after its source was let
// go shows the connection failure instead of proceeding; an enrolment
// without a handler is logged and the choice goes on.
TEST_F(PickerTest, AlertAnswersProceedResetOrFailAsTheSourceStands) {
    struct Case {
        const char* what;
        Value source;
        const char* button;
        std::size_t finals;
        std::string call;
        bool highlighted;
    };
    const std::vector<Case> cases = {
        {"server disk, proceed", sourceValue("srv", 3, 3, {{"ClientInstallation", false}}),
         "SELECT_SOURCE_WARNING_KIVORA_SERVER_DEPRECATION_OK_BUTTON", 1, "setFinalSelection srv", true},
        {"server computer 10.13, proceed", sourceValue("ada", 10, 0, {{"ClientInstallation", false}, {"Version", "10.13.6"}}),
         "SELECT_SOURCE_WARNING_KIVORA_SERVER_DEPRECATION_OK_BUTTON", 0, "mount ada", true},
        {"server disk, cancel", sourceValue("srv", 3, 3, {{"ClientInstallation", false}}), "CANCEL_BUTTON", 0, "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        scanner = std::make_shared<FakeSourceScanner>();
        finals.clear();
        // Proceeding skips the update test that would otherwise follow.
        checks.updateTypeFor = [](const MigrationSourceSystem&) { return std::uint64_t{2}; };
        auto source = scanner->add(c.source);
        scanner->add(sourceValue("other", 0, 0));
        make();
        choose(source);
        pressContinue();
        ASSERT_TRUE(alertShows("SELECT_SOURCE_WARNING_KIVORA_SERVER_DEPRECATION_MESSAGE"));
        ASSERT_TRUE(answer(c.button));
        EXPECT_FALSE(picker->shownAlert()) << "no update alert follows";
        EXPECT_EQ(finals.size(), c.finals);
        if (!c.call.empty()) {
            EXPECT_TRUE(scanner->called(c.call)) << ::testing::PrintToString(scanner->calls);
        }
        EXPECT_EQ(picker->highlightedSystem() != nullptr, c.highlighted);
        EXPECT_EQ(picker->selectedSystem() != nullptr, c.highlighted);
    }

    scanner = std::make_shared<FakeSourceScanner>();
    finals.clear();
    handlers.clear();
    checks.updateTypeFor = {};
    checks.shouldEnrollIntoBeta = [](std::int64_t program) { return program == 7; };
    std::function<void(bool)> sheetResult;
    checks.showBetaSheet = [&](platform::ui::Window*, const std::string&, std::int64_t, bool,
                               std::function<void(bool)> result) { sheetResult = std::move(result); };
    auto disk = scanner->add(sourceValue("disk", 0, 3, {{"Name", "Katherine's disk"}, {"BetaProgram", 7}}));
    scanner->add(sourceValue("other", 0, 0));
    make();
    choose(disk);
    pressContinue();
    ASSERT_TRUE(sheetResult);
    picker->resetForNewSelection(true);
    sheetResult(true);
    pump();
    ASSERT_TRUE(alertShows("SELECT_SOURCE_CONNECT_FAILED_ALERT_TITLE"));
    EXPECT_EQ(picker->shownAlert()->informativeText(),
              SourceStrings::formatted("SELECT_SOURCE_CONNECT_FAILED_ALERT_DESCRIPTION", {"Katherine's disk"}));
    EXPECT_TRUE(handlers.empty()) << "nothing enrolled for a source let go";
    EXPECT_TRUE(finals.empty());
    ASSERT_TRUE(answer("OK_BUTTON"));

    picker->setBetaEnrollmentHandler({});
    sheetResult = nullptr;
    choose(disk);
    pressContinue();
    ASSERT_TRUE(sheetResult);
    sheetResult(true);
    pump();
    EXPECT_TRUE(logged(log, "Alert [Beta Program enrollment]: Enrollment handler is missing! Failing to enroll"));
    EXPECT_EQ(finals.size(), 1u);
}

// The picker and its two sheets are built by the builders registered under
// their interface names; a builder asked by another owner makes nothing.
TEST_F(PickerTest, ThePickerAndItsSheetsAreBuiltByTheirRegisteredBuilders) {
    platform::ui::InterfaceRegistry registry;
    SourceSelectionRegistration::registerInterfaces(registry);
    ASSERT_TRUE(registry.hasView(SelectSourceViewController::kInterfaceName));
    ASSERT_TRUE(registry.hasWindow(ConnectOtherServerSheet::kInterfaceName));
    ASSERT_TRUE(registry.hasWindow(AuthenticatedMountWindowController::kInterfaceName));
    platform::ui::ViewController otherView;
    platform::ui::WindowController otherWindow;
    EXPECT_FALSE(registry.buildView(SelectSourceViewController::kInterfaceName, otherView));
    EXPECT_FALSE(registry.buildWindow(ConnectOtherServerSheet::kInterfaceName, otherWindow));
    EXPECT_FALSE(registry.buildWindow(AuthenticatedMountWindowController::kInterfaceName, otherWindow));

    make();
    EXPECT_EQ(registry.buildView(SelectSourceViewController::kInterfaceName, *picker), picker->view())
        << "the picker's interface is made once";
    auto unlock = std::make_shared<AuthenticatedMountWindowController>();
    auto sheet = registry.buildWindow(AuthenticatedMountWindowController::kInterfaceName, *unlock);
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(sheet->contentView());
}

}  // namespace
