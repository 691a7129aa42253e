// The disk-encryption flow items' decisions as tables: the enrollment force,
// the escrow mode, the cloud sign-in, express setup, the skip key and the
// by-default design decide whether each pane runs and what lands silently in
// the cloud-account state.

#include "accounts/fde/CirrantEnableFDEUpsellViewController.h"
#include "accounts/fde/CirrantFDEFlowItem.h"
#include "accounts/fde/FDERecoveryKeyFlowItem.h"
#include "FDETestMachine.h"

#include "flow/eligibility/HXDiskEncryptionOffer.h"
#include "flow/state/HXPerUserState.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/RunLoop.h"
#include "support/FakeNeighbours.h"
#include "support/fakes/FakeCirrantUtilities.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

using Action = PelwickWindowControllerFlowCompletionAction;
using Navigation = PelwickWindowControllerNavigationType;
using fde_testing::FDECirrant;

// Runs the offer item and the recovery-key item against tables of circumstances, without a window.
// World describes one circumstance, build() turns it into the fake neighbours' answers and a pair
// of items, and the tests compare the items' answers and the flags left in the shared
// cloud-account state with the expected ones. Both items hold the same state object, so what the
// first leaves there can change what the second decides. Because some state is process-wide and
// build() only adds to the fakes, each table row calls reset() before build().
struct World {
    bool forced = false;
    bool showKey = false;
    std::uint64_t escrowMode = 0;
    bool escrowError = false;
    bool signedIn = false;
    bool byDefaultFlag = false;
    bool canAutoEnable = false;
    bool expressOn = false;
    bool expressOff = false;
    bool skipKey = false;
    bool repairNeeded = false;
    HXSecondaryType secondary = HXSecondaryType::None;
};

class FDEFlowItems : public ::testing::Test {
protected:
    void SetUp() override { reset(); }
    // The offer and the per-user state outlive the fixture, so they are cleared here too, or the
    // next test in this process would inherit them.
    void TearDown() override {
        HXResetDiskEncryptionOfferForTesting();
        HXPerUserState::resetCurrentPerUserStateForTesting();
    }

    // Gives a row fresh fakes and clears the process-wide state. The previous system version has
    // to be set after the per-user reset, which would otherwise discard it. The directory is kept;
    // build() installs the machine facts in it again for each row.
    void reset() {
        HXResetDiskEncryptionOfferForTesting();
        HXPerUserState::resetCurrentPerUserStateForTesting();
        HXPerUserState::currentPerUserState().setPreviousSystemVersion("14.6", std::nullopt);
        neighbours = testing_support::FakeNeighbours::all();
        cirrant = std::make_shared<FDECirrant>();
        // The fixture keeps its own pointer to the object the items will use, so tests can read
        // the flags after the items have changed them.
        neighbours.cirrant = cirrant;
        utilities = std::make_shared<fakes::FakeCirrantUtilities>();
        neighbours.userAgent->answers.set("userIsAdmin", true);
        neighbours.userAgent->answers.set("getUserHome", std::optional<std::string>("/home/ada"));
    }

    // Needs a preceding reset(): the escrow error, the signed-in account and the express features
    // are only ever set here, never cleared, so they would leak from one row into the next. The
    // items are built last, once the answers they may ask for are in place.
    void build(const World& w) {
        // A row that needs repair also counts as encrypted; in the other rows both facts are
        // false.
        fde_testing::installMachine(root, {.encrypted = w.repairNeeded, .repairNeeded = w.repairNeeded});
        neighbours.cloudConfiguration->answers.set("shouldForceFDEForZelt", w.forced);
        neighbours.cloudConfiguration->answers.set("shouldShowFDERecoveryKey", w.showKey);
        neighbours.cloudConfiguration->escrowMode = w.escrowMode;
        if (w.escrowError) neighbours.cloudConfiguration->escrowError = platform::Error("test", 7);
        utilities->answers.set("targetUserSignedIntoCirrant", w.signedIn);
        if (w.signedIn) {
            utilities->answers.set("targetUserSignedInAccountID", std::optional<std::string>("ada@example.net"));
            cirrant->setUsername("ada@example.net");
        }
        neighbours.userAgent->answers.set("canAutoEnableFDE", w.canAutoEnable);
        // Express setup has three cases here. With neither flag the feature is not listed at all;
        // with either flag it is listed, and the answer set below tells on from off. So expressOff
        // gives a listed feature answering false, which is not the same as silence.
        if (w.expressOn || w.expressOff) neighbours.expressSetup->expressFeatures = {ExpressSetupFeature::Dravik};
        neighbours.expressSetup->answers.set("boolValueForFeature", w.expressOn);
        neighbours.skipKeys->skipped =
            w.skipKey ? std::set<PelwickSkipKey>{PelwickSkipKey::Dravik} : std::set<PelwickSkipKey>{};
        state = neighbours.makeState(HXPrimaryType::MiniDrummet, w.secondary);
        // One set of services goes to both items, so they judge the same flag, skip keys and cloud
        // configuration.
        HXDiskEncryptionOfferServices services{utilities, neighbours.analytics,
                                               std::make_shared<fde_testing::FlagOf>(w.byDefaultFlag),
                                               neighbours.cloudConfiguration, neighbours.skipKeys};
        enable = std::make_shared<CirrantFDEFlowItem>(state, neighbours.userAgent, cirrant,
                                                      HXPerUserState::currentPerUserState(), services);
        recovery = std::make_shared<FDERecoveryKeyFlowItem>(state, neighbours.userAgent, cirrant,
                                                            HXPerUserState::currentPerUserState(), services);
    }

    // Asks on a thread of its own, as the flow controller does, while the
    // main run loop serves the items' hops to the pane.
    template <typename F>
    void onFlowThread(F work) {
        // Atomic because the worker writes it while the main thread polls it from the run loop.
        std::atomic<bool> done{false};
        std::thread thread([&] {
            work();
            done = true;
            // Posted after the flag is set, so that when the loop wakes its condition already
            // holds. Without it, a loop with nothing else to do might sleep on after the work is
            // finished.
            platform::DispatchQueue::main()->async([] {});  // wakes the run loop to see it
        });
        platform::RunLoop::main().runUntil([&] { return done.load(); }, std::chrono::seconds(10));
        // The work refers to locals of the calling helpers, so the thread must have ended before
        // this returns.
        thread.join();
    }
    // Starts at -1, a value no bool converts to, so an item that never calls back is told apart
    // from one that answers no. The answer must arrive before onFlowThread() returns, because the
    // callback writes to a local.
    bool needsToRun(HXFlowItem& item) {
        int answer = -1;
        onFlowThread([&] { item.needsToRun([&](bool run) { answer = run; }); });
        EXPECT_NE(answer, -1) << "the item answers exactly once";
        return answer == 1;
    }
    // Without an answer the check fails and Quit is returned, an action no row of the completions
    // table expects, so the caller's comparison fails as well.
    Action complete(HXFlowItem& item, Navigation navigation) {
        std::optional<Action> action;
        onFlowThread([&] { item.flowItemCompleted(navigation, [&](Action a) { action = a; }); });
        EXPECT_TRUE(action);
        return action.value_or(Action::Quit);
    }

    testing_support::TempRoot root;
    testing_support::FakeNeighbours neighbours;
    std::shared_ptr<FDECirrant> cirrant;
    std::shared_ptr<fakes::FakeCirrantUtilities> utilities;
    std::shared_ptr<SetupStateManager> state;
    std::shared_ptr<CirrantFDEFlowItem> enable;
    std::shared_ptr<FDERecoveryKeyFlowItem> recovery;
};

// What one pass should leave behind: whether each pane runs, then the flags in the cloud-account
// state. A row names only the flags it expects to be set; those left out are expected to be false.
struct Expect {
    bool enablePane;
    bool keyPane;
    bool enableFDE = false;
    bool useCloud = false;
    bool escrowToMDM = false;
    bool keyMade = false;
};

// Neither pane is shown or completed here, so the flags checked at the end come from the two
// needsToRun() calls alone.
TEST_F(FDEFlowItems, OneForwardPassDecisionTable) {
    struct Case {
        const char* name;
        World world;
        Expect expect;
    };
    // Two rows show how the key's keeper decides. Forced with escrow mode 1, encryption is turned
    // on, the key is made and marked for device management, and no pane runs. Forced with mode 0
    // and nobody signed in, the key is made too, but enableFDE stays false and the key pane runs,
    // since nobody else would hold the key.
    const Case cases[] = {
        {"ordinary eligible case", {.byDefaultFlag = true}, {.enablePane = true, .keyPane = true}},
        {"express has it on", {.forced = true, .expressOn = true, .secondary = HXSecondaryType::ResumePostUserSessionChange}, {.enablePane = false, .keyPane = false,
                                                                    .keyMade = true}},
        {"express has it off, forced and eligible",
         {.forced = true, .showKey = true, .expressOff = true, .secondary = HXSecondaryType::ResumePostUserSessionChange},
         {.enablePane = false, .keyPane = true}},
        {"express has it off",
         {.byDefaultFlag = true, .expressOff = true, .secondary = HXSecondaryType::ResumePostUserSessionChange}, {.enablePane = false, .keyPane = false}},
        {"skip key", {.byDefaultFlag = true, .skipKey = true}, {.enablePane = false, .keyPane = false}},
        {"forced, key to device management", {.forced = true, .escrowMode = 1},
         {.enablePane = false, .keyPane = false, .enableFDE = true, .escrowToMDM = true, .keyMade = true}},
        {"forced, signed in, no redirect", {.forced = true, .signedIn = true},
         {.enablePane = false, .keyPane = false, .enableFDE = true, .useCloud = true, .keyMade = true}},
        {"forced, nobody keeps the key", {.forced = true}, {.enablePane = false, .keyPane = true, .keyMade = true}},
        {"forced, key unavailable and not signed in", {.forced = true, .escrowError = true},
         {.enablePane = false, .keyPane = true, .keyMade = true}},
        {"forced and the key to be shown", {.forced = true, .showKey = true, .escrowMode = 1},
         {.enablePane = false, .keyPane = true, .escrowToMDM = true}},
        // Turned on silently after the user switch, the key never silently
        // handed to the cloud account: the key pane shows it instead, unless
        // device management keeps it.
        {"by default after the user switch, signed in",
         {.signedIn = true, .byDefaultFlag = true, .canAutoEnable = true,
          .secondary = HXSecondaryType::ResumePostUserSessionChange},
         {.enablePane = false, .keyPane = true, .enableFDE = true, .useCloud = false}},
        {"by default after the user switch, key to device management",
         {.escrowMode = 1, .signedIn = true, .byDefaultFlag = true, .canAutoEnable = true,
          .secondary = HXSecondaryType::ResumePostUserSessionChange},
         {.enablePane = false, .keyPane = false, .enableFDE = true, .escrowToMDM = true, .keyMade = true}},
        {"cloud recovery not allowed without the by-default design", {}, {.enablePane = false, .keyPane = true}},
        {"repair needed", {.byDefaultFlag = true, .repairNeeded = true}, {.enablePane = false, .keyPane = true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        build(c.world);
        // The offer item must be asked first, as in a forward pass: the recovery item's answer
        // depends on the flags the offer item leaves in the shared state.
        EXPECT_EQ(needsToRun(*enable), c.expect.enablePane);
        EXPECT_EQ(needsToRun(*recovery), c.expect.keyPane);
        EXPECT_EQ(cirrant->enableFDE(), c.expect.enableFDE);
        EXPECT_EQ(cirrant->useFDECirrantRecovery(), c.expect.useCloud);
        EXPECT_EQ(cirrant->shouldEscrowFDEKeyToMDM(), c.expect.escrowToMDM);
        EXPECT_EQ(cirrant->key.has_value(), c.expect.keyMade);
    }
}

TEST_F(FDEFlowItems, AnEscrowFetchErrorGivesModeTwoAndNoEscrow) {
    // The mode is set to 1 on purpose: without the error that value marks the key for device
    // management, as the decision table shows, so a false flag below proves the error wins over
    // the mode.
    build({.escrowMode = 1, .escrowError = true, .byDefaultFlag = true});
    EXPECT_TRUE(needsToRun(*enable));
    EXPECT_FALSE(cirrant->shouldEscrowFDEKeyToMDM());
    // Lets work queued for the main loop reach the pane before its properties are read.
    platform::RunLoop::main().runUntilIdle();
    EXPECT_FALSE(enable->cirrantFDEViewController()->isFDEAllowed());
    EXPECT_EQ(enable->cirrantFDEViewController()->escrowRedirectMode(), 2u);
}

// Covers what the offer item does when its pane is left. The wasShown column is the flag the
// recovery item reads later, so Next and Not Now must set it, while Back must leave both flags
// clear.
TEST_F(FDEFlowItems, CompletionsOfTheOfferTable) {
    struct Case {
        const char* name;
        bool byDefaultFlag;
        Navigation navigation;
        Action action;
        bool enableFDE;
        bool wasShown;
    };
    const Case cases[] = {
        {"Next turns encryption on", true, Navigation::Next, Action::Forward, true, true},
        {"Not Now with the by-default design stays for the confirmation", true, Navigation::Cancel, Action::Stay,
         false, true},
        {"Alternate without the by-default design records nothing", false, Navigation::Alternate, Action::Forward,
         false, false},
        {"Back clears the choice", true, Navigation::Back, Action::Back, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        build({.byDefaultFlag = c.byDefaultFlag});
        // The left side is evaluated in every row, so the item is always asked. Its answer has to
        // be yes only with the by-default design; without it the pane would not run, and the
        // Alternate row completes it regardless.
        ASSERT_TRUE(needsToRun(*enable) || !c.byDefaultFlag);
        platform::RunLoop::main().runUntilIdle();
        auto pane = enable->cirrantFDEViewController();
        // There is no window in this test to show the pane, so the call a shown pane would receive
        // is made by hand.
        pane->willBecomeVisible();
        platform::RunLoop::main().runUntilIdle();
        EXPECT_EQ(complete(*enable, c.navigation), c.action);
        EXPECT_EQ(cirrant->enableFDE(), c.enableFDE);
        EXPECT_EQ(cirrant->wasShownFDEUpsell(), c.wasShown);
        // Expected in every row, even for Back and Alternate, where wasShown ends up false: noting
        // the offer for analytics is separate from recording it in the cloud-account state.
        EXPECT_TRUE(neighbours.analytics->calls.contains("noteFDEWasOffered 1"));
    }
}

// Sets the three flags by hand in place of a completed offer, so the recovery item is tested
// without the offer item ever being asked. With enableFDE and useCloud both false, wasShown alone
// decides: true means the person declined and there is no key to show, false means the offer was
// passed over and the key pane runs.
TEST_F(FDEFlowItems, TheKeyPaneFollowsWhatTheOfferLeftBehind) {
    struct Case {
        const char* name;
        bool enableFDE, useCloud, wasShown;
        bool expected;
    };
    const Case cases[] = {
        {"on with cloud recovery", true, true, true, false},
        {"declined after the offer", false, false, true, false},
        {"on without cloud recovery", true, false, true, true},
        {"offer passed over", false, false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        build({.byDefaultFlag = true});
        // Set after build(), so that these values are the last word before the item is asked.
        cirrant->setEnableFDE(c.enableFDE);
        cirrant->setUseFDECirrantRecovery(c.useCloud);
        cirrant->setWasShownFDEUpsell(c.wasShown);
        EXPECT_EQ(needsToRun(*recovery), c.expected);
    }
}

TEST_F(FDEFlowItems, WithoutAnAgentNeitherItemIsBuilt) {
    neighbours.userAgent = nullptr;
    // A new state is made after the agent is removed, because the factories receive nothing but
    // the state and must find the agent missing there.
    auto noAgent = neighbours.makeState(HXPrimaryType::MiniDrummet, HXSecondaryType::None);
    EXPECT_FALSE(CirrantFDEFlowItem::descriptor().make(noAgent));
    EXPECT_FALSE(FDERecoveryKeyFlowItem::descriptor().make(noAgent));
}

}  // namespace
