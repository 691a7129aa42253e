// The Customize pane and its page over the real migration stand-in on a
// private bus: set-up and readiness, the summary rule, Continue and the
// chain of sheets up to the request the stand-in keeps, the password lists,
// the managed auto-fill, the reconnecting alert and a source that never
// connects.

#include "CustomizePaneFixture.h"

#include "migration/customize/ConflictResolutionViewController.h"
#include "migration/customize/FDEManagementViewController.h"
#include "platform/directory/PasswordVerifier.h"
#include "platform/directory/UserDatabase.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/foundation/PropertyList.h"
#include "platform/fs/FileIO.h"
#include "platform/fs/Root.h"
#include "platform/migration/CustomizationClient.h"
#include "platform/services/migration/MigrationStateStore.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Window.h"
#include "platform/ui/controls/OutlineView.h"
#include "platform/ui/controls/TextField.h"

#include <future>
#include <thread>

namespace customize_testing {
namespace {

using namespace platform;
using platform::migration::CustomizationClient;

// A file that cannot be read gives an empty string, in which every search fails. A check that a
// text is absent therefore means something only beside one that finds a text.
std::string fileText(const std::filesystem::path& path) {
    auto bytes = fs::readFile(path, false, nullptr);
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
}

// Gives the first match or null. Callers use the result without a check, so the name must be in
// the tree.
MigrationCustomizeViewController::User userNamed(MigrationCustomizeViewController& page, const std::string& name) {
    for (const auto& node : page.customizeTree()->userNodes())
        if (node->representedUser()->name() == name) return node->representedUser();
    return nullptr;
}

// Changes each node with this name and does nothing when there is none. Callers pump afterwards,
// before they read sizes or the state of Continue.
void select(MigrationCustomizeViewController& page, const std::string& name, bool selected) {
    for (const auto& node : page.customizeTree()->userNodes())
        if (node->representedUser()->name() == name) node->setUserSelected(selected);
}

// --- Set-up, readiness and the pane's observation

TEST_F(CustomizePaneTest, ReadyPaneShowsTheSourcesTreeWithItsRealSizesAndTellsTheHubOnce) {
    ASSERT_TRUE(makePane(scannedSource()));
    // makePane returns the pane even when readiness timed out, so the count is checked separately.
    EXPECT_EQ(parent->proceeds.load(), 1);
    EXPECT_TRUE(pane->isCustomizationReady());
    EXPECT_EQ(page().viewModeTabIndex(), MigrationCustomizeViewController::kViewModeFullList);
    // ada 17,357 bytes, grace 8, linus nothing: everything selected.
    ASSERT_TRUE(page().sizing()->totalSize());
    EXPECT_EQ(*page().sizing()->totalSize(), 17357 + 8);
    EXPECT_TRUE(pumpUntil([this] { return host.harness.driver.exists(MigrationCustomizeViewController::kOutline); }));
    EXPECT_EQ(parent->identifiers, std::vector<MigrationPaneID>{MigrationPaneCustomize});
    EXPECT_EQ(parent->rightButton, std::optional<bool>(true));
    // The summary reads the sizes; readiness reported again does not move the hub twice.
    EXPECT_NE(page().spaceSummaryTextAdvanced().find("17"), std::string::npos) << page().spaceSummaryTextAdvanced();
    // Going through false makes the second true a real change, which is what could move the hub
    // again.
    page().customizationIsReady.set(false);
    page().customizationIsReady.set(true);
    pump();
    EXPECT_EQ(parent->proceeds.load(), 1);
    // Setting up again for the same source keeps the tree.
    auto tree = page().customizeTree();
    // The new scan gives a separate record of the same source. Comparing the pointers shows that
    // the tree object itself was kept, not rebuilt with equal contents.
    page().setupForSystem(scannedSource(), {});
    EXPECT_TRUE(pumpUntil([this] { return page().customizationIsReady(); }));
    EXPECT_EQ(page().customizeTree(), tree);
}

TEST_F(CustomizePaneTest, ObservationStartsOnceStopsOnlyWhenStartedAndCrashAnswersYes) {
    ASSERT_TRUE(makePane(servedSource()));
    pane->stopObserving();
    EXPECT_FALSE(pane->startedObserving());
    // Each call is doubled to show that repeating a start or a stop changes nothing.
    pane->startObserving();
    pane->startObserving();
    EXPECT_TRUE(pane->startedObserving());
    pane->stopObserving();
    pane->stopObserving();
    EXPECT_FALSE(pane->startedObserving());
    // The framework crashed before Continue: the pane lets the hub on at once.
    parent->crashed = true;
    // After a crash canProceed answers true and also presses the right button itself. The password
    // step is skipped, although no user has a password yet.
    EXPECT_TRUE(pane->canProceed());
    EXPECT_EQ(parent->rightPresses, 1);
    EXPECT_FALSE(page().collectingPasswords());
    // The licence is approved when the hub shows no terms; the cancel handler is set.
    EXPECT_TRUE(page().didApproveLicensingAgreement());
    // 7 is the fixed answer of RecordingParent::originatingApp, so this shows that the value came
    // from the hub.
    EXPECT_EQ(page().originatingApplication(), 7u);
}

TEST_F(CustomizePaneTest, BuildingNeverBlocksTheMainThread) {
    auto release = std::make_shared<std::promise<void>>();
    auto released = release->get_future().share();
    // Starts as true, so the last check passes only if the loader really ran, and ran on another
    // thread.
    std::atomic<bool> loadedOnMain{true};
    MigrationPaneRegistry registry;
    auto services = this->services();
    auto computer = thisComputer();
    // The promise is held back by the test, which keeps the target loading for as long as the
    // checks on the preparing page need. The loader's own limit of 20 seconds lets its thread go
    // if release is never set.
    services.loadThisComputer = [&loadedOnMain, released,
                                 computer](std::function<void(std::shared_ptr<migration::ThisComputer>)> done) {
        loadedOnMain = RunLoop::isMainThread();
        // A slow target: the main run loop must go on meanwhile.
        released.wait_for(std::chrono::seconds(20));
        done(computer);
    };
    registry.registerFactory(MigrationPaneCustomize, CustomizeDataController::factory(services));
    // Made through the registry by hand, because makePane would pump for a readiness that cannot
    // come before release is set.
    pane = std::dynamic_pointer_cast<CustomizeDataController>(
        registry.make(MigrationPaneCustomize, MigrationPaneCreation{parent, servedSource(), true}));
    ASSERT_TRUE(pane);
    std::atomic<bool> ran{false};
    // This block can run only if the main loop is turning while the loader is still waiting.
    DispatchQueue::main()->async([&ran] { ran = true; });
    EXPECT_TRUE(pumpUntil([&ran] { return ran.load(); }));
    EXPECT_EQ(page().viewModeTabIndex(), MigrationCustomizeViewController::kViewModePreparing);
    EXPECT_FALSE(page().acceptActionAvailable());
    release->set_value();
    EXPECT_TRUE(pumpUntil([this] { return parent->proceeds > 0; }));
    EXPECT_FALSE(loadedOnMain);
}

// --- The summary rule

TEST_F(CustomizePaneTest, SummaryFollowsPathingSpaceAndFilesProcessed) {
    ASSERT_TRUE(makePane(servedSource()));
    // The cases write straight into the page's observables, so the texts depend on the numbers in
    // the table and not on the sizes of the served files.
    auto& sizing = *page().sizing();
    auto& pathing = page().customizeClient()->pathingProgressMessage;
    struct Case {
        const char* name;
        std::optional<std::string> pathing;
        std::optional<std::int64_t> free;
        bool stillSizing;
        std::int64_t files;
        const char* summaryHas;  // a part of the summary's text
        std::optional<std::string> status;  // the status text shown, nothing when hidden
        bool red;
    };
    // The border lies between 0 and 1 byte free. In the pathing case the text comes from the
    // pathing message while the red still follows the 0 bytes, and unknown space is not red. The
    // status counts items from two up: 1 gives "Calculating…", 2 gives "2 items found".
    const std::vector<Case> cases{
        {"enough space", std::nullopt, 1000000, false, 3, "available after the transfer.", std::nullopt, false},
        {"one byte is enough", std::nullopt, 1, false, 3, "available after the transfer.", std::nullopt, false},
        {"zero is too little", std::nullopt, 0, false, 3, "not enough space", std::nullopt, true},
        {"pathing wins over short space", "Looking for files on X", 0, false, 3, "Looking for the items",
         "Looking for files on X", true},
        {"unknown space, still sizing, one file", std::nullopt, std::nullopt, true, 1, "Looking for the items",
         "Calculating…", false},
        {"two files found", std::nullopt, std::nullopt, true, 2, "Looking for the items", "2 items found", false},
        {"thousands grouped", std::nullopt, std::nullopt, true, 12345, "Looking for the items", "12,345 items found",
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        pathing.set(c.pathing);
        sizing.freeSpace.set(c.free);
        sizing.selectedItemsStillSizing.set(c.stillSizing);
        sizing.filesProcessed.set(c.files);
        // The setters above may already have reported a status. Clearing here means that the entry
        // checked below comes from the call to spaceSummaryTextAdvanced, which returns the summary
        // and also tells the hub the status.
        parent->spinner.clear();
        const std::string summary = page().spaceSummaryTextAdvanced();
        EXPECT_NE(summary.find(c.summaryHas), std::string::npos) << summary;
        ASSERT_FALSE(parent->spinner.empty());
        EXPECT_EQ(parent->spinner.back().first, c.status);
        // A hidden status reaches the hub as no text together with show set to false, so the two
        // halves of the pair must agree.
        EXPECT_EQ(parent->spinner.back().second, c.status.has_value());
        EXPECT_EQ(page().summaryIsShort(), c.red);
    }
    // A pending system update adds its need to every summary.
    deferredUpdateBytes = 2'000'000'000;
    sizing.freeSpace.set(5);
    EXPECT_NE(page().spaceSummaryTextAdvanced().find("A required system update also needs 2"), std::string::npos);
    // While the page is hidden the status text is left alone.
    page().viewWillDisappear();
    parent->spinner.clear();
    // Sizing in progress would give a status text on a visible page, as in the cases above, so an
    // empty list here is due to the page being hidden.
    sizing.selectedItemsStillSizing.set(true);
    page().spaceSummaryTextAdvanced();
    EXPECT_TRUE(parent->spinner.empty());
}

TEST_F(CustomizePaneTest, TooLittleSpaceReadsTheShortfallInRedAndKeepsContinueOff) {
    // Set before the pane is made, so that its sizing starts from the small capacity: 4,096 bytes
    // against 17,365 selected.
    setCapacity(4096);
    ASSERT_TRUE(makePane(scannedSource()));
    // Free space is what would remain after the transfer, so a shortfall shows as a negative
    // number.
    EXPECT_LT(*page().sizing()->freeSpace(), 0);
    // The label is looked up in each round because it may not be on show yet. The cast of a null
    // pointer gives null, and the wait simply goes on.
    EXPECT_TRUE(pumpUntil([this] {
        auto* summary = dynamic_cast<ui::TextField*>(
            host.harness.driver.findOrNull(MigrationCustomizeViewController::kSummaryLabel));
        return summary && summary->stringValue().find("not enough space") != std::string::npos;
    }));
    auto* summary =
        dynamic_cast<ui::TextField*>(host.harness.driver.findOrNull(MigrationCustomizeViewController::kSummaryLabel));
    ASSERT_TRUE(summary);
    EXPECT_TRUE(summary->textColor().has_value());
    EXPECT_FALSE(page().acceptActionAvailable());
    EXPECT_EQ(parent->rightButton, std::optional<bool>(false));
    // Deselecting enough makes it fit.
    select(page(), "ada", false);
    pump();
    EXPECT_TRUE(page().acceptActionAvailable());
}

TEST_F(CustomizePaneTest, DeselectingChangesTheSelectedSizeAndAnEmptySelectionCannotContinue) {
    ASSERT_TRUE(makePane(servedSource()));
    // Remembered because the capacity is not set in this test; only the difference is known, and
    // it must equal ada's size.
    const auto before = *page().sizing()->freeSpace();
    select(page(), "ada", false);
    pump();
    EXPECT_EQ(*page().sizing()->totalSize(), 8);
    EXPECT_EQ(*page().sizing()->freeSpace(), before + 17357);
    EXPECT_TRUE(page().acceptActionAvailable());
    select(page(), "grace", false);
    // linus has no bytes, so the total size cannot tell whether he is selected. He must be
    // deselected too before the selection counts as empty.
    select(page(), "linus", false);
    pump();
    EXPECT_EQ(page().sizing()->migratableState(), 0);
    EXPECT_FALSE(page().acceptActionAvailable());
    EXPECT_EQ(parent->rightButton, std::optional<bool>(false));
}

// --- Passwords, the chain and the request

TEST_F(CustomizePaneTest, ContinueRunsPasswordsReminderConflictAndSubmitsWhatWasSelected) {
    parent->terms = true;  // the licence is shown after the page's chain
    ASSERT_TRUE(makePane(servedSource()));
    ASSERT_FALSE(page().didApproveLicensingAgreement());
    // Only one of ada's items goes.
    auto ada = page().customizeTree()->userNodes().front();
    ASSERT_EQ(ada->representedUser()->name(), "ada");
    // With two or more items, dropping one leaves ada selected in part. The stored request is
    // searched for its Items key further down.
    ASSERT_GE(ada->children().size(), 2u);
    ada->children().front()->setUserSelected(false);
    pump();

    // First Continue: the password view for the two administrators.
    EXPECT_FALSE(pane->canProceed());
    EXPECT_TRUE(pane->isCollectingPasswords());
    EXPECT_EQ(page().adminUserPasswordList().size(), 2u);
    EXPECT_EQ(page().standardUserPasswordList().size(), 1u);
    EXPECT_NE(page().standardUserInstructions().find("Shared-Pass-1"), std::string::npos);
    EXPECT_FALSE(page().acceptActionAvailable());
    // Back returns to the list and stays on the page.
    EXPECT_FALSE(pane->pressedLeftButton());
    EXPECT_FALSE(pane->isCollectingPasswords());
    // Entering the password view again must keep the first suggestion: the reminder below still
    // reads Shared-Pass-1, not Shared-Pass-2.
    EXPECT_FALSE(pane->canProceed());
    // The passwords are set on the user objects instead of being typed, so the state of Continue
    // is refreshed by hand. One of two administrators is not enough.
    userNamed(page(), "ada")->setClearPassword(Secret("ada new pass"));
    page().updateAcceptActionAvailable();
    EXPECT_FALSE(page().acceptActionAvailable());
    userNamed(page(), "grace")->setClearPassword(Secret("grace new pass"));
    page().updateAcceptActionAvailable();
    EXPECT_TRUE(page().acceptActionAvailable());

    // Second Continue: the reminder with the standard users' password.
    EXPECT_FALSE(pane->canProceed());
    auto reminder = page().shownAlert();
    ASSERT_TRUE(reminder);
    EXPECT_EQ(reminder->messageText(), "The password is: Shared-Pass-1");
    EXPECT_NE(reminder->informativeText().find("Linus Torvalds"), std::string::npos);
    // Pressing the first button lets the chain go on to the conflict sheet.
    ASSERT_TRUE(answerAlert());
    // The conflict sheet for grace (this computer has a grace): keep both, renamed.
    // The conflict sheet walks grace (short name) and linus (full name): both are kept, renamed.
    auto& conflict = *page().conflictSheet();
    // A current user is the sign that the sheet has started; before that there is nobody to
    // rename.
    ASSERT_TRUE(pumpUntil([&conflict] { return conflict.currentUser() != nullptr; }));
    std::vector<std::string> walked;
    // Two steps are expected. The limit of four ends the loop if the sheet never finishes, and the
    // list of walked names then shows what happened.
    for (int step = 0; step < 4 && parent->rightPresses == 0; ++step) {
        auto user = conflict.currentUser();
        ASSERT_TRUE(user);
        walked.push_back(user->name());
        if (user->name() == "grace") user->shortNameForImport.set("gracehopper");
        if (user->name() == "linus") user->longNameForImport.set("Linus B Torvalds");
        conflict.pressedContinue();
        // Waits for the next user or for the end of the chain. Without it the next round could
        // read the same user again and record the name twice.
        pumpUntil([this, &conflict, user] { return parent->rightPresses > 0 || conflict.currentUser() != user; });
    }
    EXPECT_EQ(walked, (std::vector<std::string>{"grace", "linus"}));
    EXPECT_EQ(parent->rightPresses, 1);
    // No secure-token administrator and no encryption: no disk sheet; the licence is pending.
    EXPECT_TRUE(page().requestReadyToBeSubmitted());
    // The chain has finished and pressed the right button, so the same call that answered false
    // before now lets the hub go on.
    EXPECT_TRUE(pane->canProceed());
    EXPECT_FALSE(page().hasCancelHandler());

    // The licence side trip shows the page again: the reminded password stays.
    page().viewDidAppear();
    // With the terms still pending the chain does not submit by itself, so the test does it in
    // place of the licence step. The managed test below has no terms and needs no such call.
    pane->submitRequest();
    const auto statePath = fs::underRoot("/var/lib/arvenel/migration/state.plist");
    ASSERT_TRUE(pumpUntil([&statePath] { return std::filesystem::exists(statePath); }));
    const std::string state = fileText(statePath);
    EXPECT_NE(state.find("gracehopper"), std::string::npos);
    EXPECT_NE(state.find("<key>Items</key>"), std::string::npos);
    // Finding the verifier shows that password data was written, which gives weight to the search
    // for clear passwords that follows.
    EXPECT_NE(state.find("Verifier"), std::string::npos);
    for (const char* secret : {"ada new pass", "grace new pass", "Shared-Pass-1", "Shared-Pass-2"})
        EXPECT_EQ(state.find(secret), std::string::npos) << secret;
    // The stand-in makes the users with the new passwords.
    ASSERT_TRUE(pumpUntil([] { return directory::UserDatabase::userWithShortName("linus").has_value(); }));
    auto madeAda = directory::UserDatabase::userWithShortName("ada");
    auto madeLinus = directory::UserDatabase::userWithShortName("linus");
    ASSERT_TRUE(madeAda && madeLinus);
    // The account keeps a verifier and not the password, so the test checks the password against
    // it instead of comparing texts.
    EXPECT_TRUE(directory::PasswordVerifier::verify(Secret("ada new pass"), madeAda->passwordVerifier));
    EXPECT_TRUE(directory::PasswordVerifier::verify(Secret("Shared-Pass-1"), madeLinus->passwordVerifier));
    EXPECT_TRUE(directory::UserDatabase::userWithShortName("gracehopper").has_value());
    EXPECT_EQ(std::string(userNamed(page(), "linus")->clearPassword().reveal()), "Shared-Pass-1");
    EXPECT_TRUE(userNamed(page(), "linus")->passwordIsTemporary());
    // The captured log is searched as well, since a password could leave the page through a
    // message as easily as through the state file.
    for (const auto& line : host.harness.capture.texts())
        for (const char* secret : {"ada new pass", "grace new pass", "Shared-Pass-1"})
            EXPECT_EQ(line.find(secret), std::string::npos) << line;
}

TEST_F(CustomizePaneTest, DiskEncryptionSheetOpensForATokenHolderAndItsCancelStopsTheChain) {
    // Must come before makePane, which fixes the facts about this computer when it asks for the
    // services.
    tokenAdmin = true;  // this computer's grace holds a secure token
    ASSERT_TRUE(makePane(sourceSystem(kSource, 1, {sourceUser("ada", "Ada Lovelace", true)})));
    EXPECT_TRUE(page().existingTokenAdmin());
    EXPECT_FALSE(pane->canProceed());  // the password view for ada
    userNamed(page(), "ada")->setClearPassword(Secret("ada new pass"));
    page().updateAcceptActionAvailable();
    // The second round shows that Cancel leaves the chain ready to start again: the same Continue
    // must open the same sheet, with ada's password still in place.
    for (int attempt = 0; attempt < 2; ++attempt) {
        SCOPED_TRACE(attempt);
        // No standard user: no reminder; no clash and enough space: no conflict sheet.
        EXPECT_FALSE(pane->canProceed());
        EXPECT_FALSE(page().shownAlert());
        auto& fde = *page().fdeSheet();
        // The sheet is not expected to be up when canProceed returns, so the test pumps until it
        // is shown before pressing anything.
        ASSERT_TRUE(pumpUntil([&fde] { return PelwickSheetController::isShown(fde); }));
        EXPECT_TRUE(fde.tokenOnlyMode());
        fde.pressedCancel();
        pump();
        // Cancel submits nothing and leaves the page as it was.
        EXPECT_EQ(parent->rightPresses, 0);
        EXPECT_FALSE(page().requestReadyToBeSubmitted());
        EXPECT_FALSE(std::filesystem::exists(fs::underRoot("/var/lib/arvenel/migration/state.plist")));
    }
}

TEST_F(CustomizePaneTest, PasswordListsLeaveOutSharingOnlyAccountsAndOnlyStandardUsersNeedATokenAdmin) {
    struct Case {
        const char* name;
        bool tokenAdmin;
        std::vector<Value> users;
        std::size_t admins, standards;
        bool continueAtOnce;
        const char* instructions;
    };
    // The account "share" differs from a plain standard user in its home, /dev/disk3. It must
    // appear in neither list, which leaves one administrator and no standard user.
    const std::vector<Case> cases{
        {"sharing-only account left out", false,
         {sourceUser("ada", "Ada", true), sourceUser("share", "Share", false, "/dev/disk3")}, 1, 0, false,
         ""},
        {"only standard users, no token administrator", false, {sourceUser("linus", "Linus", false)}, 0, 1, false,
         "Only standard users"},
        {"only standard users with a token administrator", true, {sourceUser("linus", "Linus", false)}, 0, 1, true,
         "The incoming standard user accounts get one new password"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        tokenAdmin = c.tokenAdmin;
        // A new parent starts its proceed count at zero. With the old one, makePane's wait would
        // end at once on the count left by the case before.
        parent = std::make_shared<RecordingParent>();
        ASSERT_TRUE(makePane(sourceSystem("Listed", 1, c.users)));
        EXPECT_FALSE(pane->canProceed());
        EXPECT_EQ(page().adminUserPasswordList().size(), c.admins);
        EXPECT_EQ(page().standardUserPasswordList().size(), c.standards);
        EXPECT_EQ(page().acceptActionAvailable(), c.continueAtOnce);
        // A search with rfind from position 0 can match only at the start, so this checks how the
        // instructions begin.
        EXPECT_EQ(page().standardUserInstructions().rfind(c.instructions, 0), 0u) << page().standardUserInstructions();
        // Of the three cases only the second gets here: one standard user and nobody on this
        // computer with a token.
        if (c.standards == 1 && !c.tokenAdmin) {
            // Promoting the one user and giving it a password lets the person on.
            auto linus = page().standardUserPasswordList().front();
            // Promotion moves linus to the administrators' list, where he needs a password of his
            // own before Continue is allowed.
            page().pressedPromoteToAdminButton(linus);
            EXPECT_EQ(page().adminUserPasswordList().size(), 1u);
            linus->setClearPassword(Secret("linus new pass"));
            page().updateAcceptActionAvailable();
            EXPECT_TRUE(page().acceptActionAvailable());
        }
        // The pane leaves before the next case makes another one, in the same order as in the
        // fixture's destructor.
        pane->exitingThisPane();
        pane.reset();
    }
}

TEST_F(CustomizePaneTest, ManagedMigrationWithOneUserFillsThePasswordAndSubmitsAtTheFirstContinue) {
    // The configured user name matches the only user of the source, so the password can be filled
    // in without asking.
    parent->config = std::make_shared<ManagedMigrationConfig>(true, Secret("managed pass"), std::string("ada"));
    ASSERT_TRUE(makePane(sourceSystem(kSource, 1, {sourceUser("ada", "Ada Lovelace", true)})));
    // The first Continue runs the whole chain but still answers false. The chain then presses the
    // right button, which the recording parent only counts, so the test makes the second call
    // itself and gets true.
    EXPECT_FALSE(pane->canProceed());
    EXPECT_TRUE(page().didSetManagedMigrationUserPassword());
    EXPECT_FALSE(page().collectingPasswords());
    EXPECT_FALSE(page().shownAlert());
    EXPECT_EQ(parent->rightPresses, 1);
    EXPECT_EQ(std::string(userNamed(page(), "ada")->clearPassword().reveal()), "managed pass");
    EXPECT_TRUE(pane->canProceed());
    const auto statePath = fs::underRoot("/var/lib/arvenel/migration/state.plist");
    ASSERT_TRUE(pumpUntil([&statePath] { return std::filesystem::exists(statePath); }));
    const std::string state = fileText(statePath);
    // The request names the managed user, while the clear password must not appear anywhere in the
    // file.
    EXPECT_NE(state.find("ManagedTargetUserName"), std::string::npos);
    EXPECT_EQ(state.find("managed pass"), std::string::npos);
}

// --- Windows sources and the target override

TEST_F(CustomizePaneTest, WindowsSourceAsksUsersToLogInEachTimeThePageShowsAndCancelsSizingAtSubmission) {
    auto margaret = sourceUser("margaret", "Margaret Hamilton", true);
    // sourceUser has no parameter for this key, so it is added to the finished record.
    margaret.dictionaryValue()->insert_or_assign("NeedsLogin", Value(true));
    // The root itself is not accepted as an override, so targetOverride is expected to stay empty.
    overrideTarget = "/";
    ASSERT_TRUE(makePane(sourceSystem("Margaret's PC", 11, {margaret})));
    EXPECT_TRUE(page().windowsUsersNeedLoginToTransfer());
    EXPECT_FALSE(page().targetOverride());
    // Each round answers one alert and then shows the page again, which brings up the next. The
    // second round therefore leaves a third alert open, and it is answered after the loop.
    for (int appearance = 0; appearance < 2; ++appearance) {
        SCOPED_TRACE(appearance);
        ASSERT_TRUE(pumpUntil([this] { return page().shownAlert() != nullptr; }));
        EXPECT_EQ(page().shownAlert()->messageText(), "Some users must log in on the Windows PC");
        EXPECT_TRUE(answerAlert());
        EXPECT_FALSE(page().shownAlert());
        page().viewDidAppear();
    }
    ASSERT_TRUE(answerAlert());
    // Set before the password view opens, so the second Continue finds nothing missing and starts
    // the chain.
    userNamed(page(), "margaret")->setClearPassword(Secret("margaret new pass"));
    EXPECT_FALSE(pane->canProceed());  // the password view
    EXPECT_FALSE(pane->canProceed());  // the chain
    EXPECT_TRUE(pumpUntil([this] { return parent->rightPresses == 1; }));
    // No terms are pending here, so the end of the chain submits the request, and that is what
    // stops the sizing.
    EXPECT_TRUE(page().customizeClient()->sizingCancelled());
}

TEST_F(CustomizePaneTest, TargetOverrideTakesOnlyAKnownLocalSystemsMountedPath) {
    // Built with underRoot, so the path lies inside the test's own root and matches where the
    // served source is mounted.
    const std::string mounted = (fs::underRoot("/srv/migration") / kSource).string();
    struct Case {
        std::optional<std::string> value;
        std::optional<std::string> target;
        const char* logged;
    };
    // The second value has to be normalised before it is compared: "/./Users/.." steps into Users
    // and out again, which leads back to the mounted path. The third is well formed but belongs to
    // no known system, so it is logged and dropped.
    const std::vector<Case> cases{
        {std::nullopt, std::nullopt, nullptr},
        {mounted + "/./Users/..", mounted, "TARGET PATH OVERRIDE: Targetting system at"},
        {"/nowhere/at/all", std::nullopt, "TARGET PATH OVERRIDE: Could not find system rooted at /nowhere/at/all"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value.value_or("(unset)"));
        overrideTarget = c.value;
        parent = std::make_shared<RecordingParent>();
        // The override does not depend on sizes, so these cases do not wait for sizing.
        ASSERT_TRUE(makePane(servedSource(), false));
        EXPECT_EQ(page().targetOverride(), c.target);
        if (c.logged) {
            EXPECT_TRUE(logContains(c.logged));
        }
        pane->exitingThisPane();
        pane.reset();
    }
}

// --- Connection loss and reconnection

TEST_F(CustomizePaneTest, ReconnectingAlertShowsOnceAndFollowsTheSourceKind) {
    struct Case {
        std::int64_t kind;
        const char* title;
        const char* message;
    };
    // The two network kinds share their message and differ in the title. Kind 1 is a local source,
    // so the person is asked to connect it again.
    const std::vector<Case> cases{
        {10, "Reconnecting to the other computer…", "Make sure both computers"},
        {11, "Reconnecting to the Windows PC…", "Make sure both computers"},
        {1, "The source is not available", "Connect the source again"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        parent = std::make_shared<RecordingParent>();
        ASSERT_TRUE(makePane(sourceSystem("Kinds", c.kind, {sourceUser("ada", "Ada", true)})));
        // An off call without an on call does nothing.
        pane->displayAlertForLosingSourceDisk(false);
        EXPECT_FALSE(page().reconnectAlert());
        pane->displayAlertForLosingSourceDisk(true);
        auto alert = page().reconnectAlert();
        ASSERT_TRUE(alert);
        // The pane and the page both lead to the same alert. A second call while it is up must
        // keep that object and not put another on top.
        page().reconnecting(true);
        EXPECT_EQ(page().reconnectAlert(), alert);
        EXPECT_EQ(alert->messageText(), c.title);
        EXPECT_EQ(alert->informativeText().rfind(c.message, 0), 0u);
        // One off call is enough after two on calls, so the calls are not counted.
        pane->displayAlertForLosingSourceDisk(false);
        EXPECT_FALSE(page().reconnectAlert());
        pump();
        pane->exitingThisPane();
        pane.reset();
    }
    // Cancel Transfer cancels through the pane while it may.
    parent = std::make_shared<RecordingParent>();
    ASSERT_TRUE(makePane(servedSource()));
    page().reconnecting(true);
    pump();
    // The first button is the one that cancels. The parent's count shows that the press went
    // through the pane to the hub.
    page().reconnectAlert()->buttons().front()->performClick();
    pump();
    EXPECT_EQ(parent->cancels, 1);
}

TEST_F(CustomizePaneTest, ANetworkSourceThatNeverConnectsEndsInTheReconnectingAlertOnce) {
    MigrationPaneRegistry registry;
    registry.registerFactory(MigrationPaneCustomize, CustomizeDataController::factory(services()));
    // makePane is not used because it waits for a proceed, which this source never causes. The
    // view is added by hand while the page is still preparing.
    pane = std::dynamic_pointer_cast<CustomizeDataController>(registry.make(
        MigrationPaneCustomize,
        MigrationPaneCreation{parent, sourceSystem("Far away", 10, {sourceUser("ada", "Ada", true)}, "unreachable"),
                              true}));
    ASSERT_TRUE(pane);
    host.harness.pane()->sharedView()->addSubview(pane->view());
    pump();
    // The limit is 120 seconds. At 119 nothing may show yet, and two more seconds make 121, which
    // is past it.
    host.harness.driver.advance(std::chrono::seconds(119));
    pump();
    EXPECT_FALSE(page().reconnectAlert());
    EXPECT_EQ(page().viewModeTabIndex(), MigrationCustomizeViewController::kViewModePreparing);
    host.harness.driver.advance(std::chrono::seconds(2));
    EXPECT_TRUE(pumpUntil([this] { return page().reconnectAlert() != nullptr; }));
    auto alert = page().reconnectAlert();
    // Twice the limit passes again. The same alert object shows that the timeout does not fire a
    // second time.
    host.harness.driver.advance(std::chrono::seconds(240));
    pump();
    EXPECT_EQ(page().reconnectAlert(), alert);
    EXPECT_EQ(parent->proceeds.load(), 0);
    EXPECT_TRUE(logContains("did not connect within 120 seconds"));
}

TEST_F(CustomizePaneTest, ANetworkSourceIsBuiltOnceWhenItConnects) {
    // The record was taken before the source connected; the stand-in now reports it connected.
    MigrationPaneRegistry registry;
    registry.registerFactory(MigrationPaneCustomize, CustomizeDataController::factory(services()));
    auto record = sourceSystem(kSource, 10, {sourceUser("ada", "Ada Lovelace", true)}, "unreachable");
    pane = std::dynamic_pointer_cast<CustomizeDataController>(
        registry.make(MigrationPaneCustomize, MigrationPaneCreation{parent, record, true}));
    ASSERT_TRUE(pane);
    pump();
    EXPECT_EQ(parent->proceeds.load(), 0);
    // The clock moves one second at a time, and each step is pumped so that an answer from the bus
    // can arrive before the next. Five steps without a proceed make the check below fail.
    for (int second = 0; second < 5 && parent->proceeds == 0; ++second) {
        host.harness.driver.advance(std::chrono::seconds(1));
        pumpUntil([this] { return parent->proceeds > 0; });
    }
    EXPECT_EQ(parent->proceeds.load(), 1);
    // 200 seconds are more than the limit of 120, so a timeout still running after the connection
    // would show its alert now, and a second build would raise the count.
    host.harness.driver.advance(std::chrono::seconds(200));
    pump();
    EXPECT_FALSE(page().reconnectAlert());
    EXPECT_EQ(parent->proceeds.load(), 1);
}

}  // namespace
}  // namespace customize_testing
