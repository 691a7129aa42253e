// The two migration flow items: when each shows the migration pane, the
// managed-migration configuration kind MigrationWithCloudConfiguration
// publishes, and its completion after the person skipped that migration.

#include "MigrationPaneFixture.h"

#include "flow/engine/PelwickSkipKey.h"
#include "migration/entry/ManagedMigrationConfig.h"
#include "migration/pane/MigrationFlowItem.h"
#include "migration/pane/MigrationWithCloudConfigurationFlowItem.h"
#include "support/RunLoopPump.h"

namespace {

using namespace panetests;
using Action = PelwickWindowControllerFlowCompletionAction;

// The account manager of a run whose account is being made.
class AccountsWithUser final : public fakes::FakeLocalUserAccountManager {
public:
    std::string userName() const override { return "ada"; }
    // A distinctive text, so that TheManagedMigrationItemPublishesTheNewAccount can search the log
    // for it and tell whether the password was written there.
    std::optional<platform::Secret> password() const override { return platform::Secret("pw-of-ada"); }
    bool performFastUserSwitch() override {
        record("performFastUserSwitch");
        return switches;
    }
    std::optional<PelwickErrorAlertDictionary> transitionFailureErrorDictionaryWithType(int type) const override {
        PelwickErrorAlertDictionary alert;
        alert.title = fmt::format("transition failure {}", type);
        return alert;
    }
    // Whether the fast user switch succeeds. It starts as a failure, so a case that expects Quit
    // has to set it.
    bool switches = false;
};

// Builds either flow item through its descriptor over the pane fixture's fakes. The tests adjust
// the fake neighbours first and call make afterwards, because make builds a new state over them.
class MigrationFlowItemsTest : public MigrationPaneTest {
public:
    // The members are initialised before this body runs, so accounts already exists. A test can
    // still put nullptr in its place before make.
    MigrationFlowItemsTest() { neighbours.localAccounts = accounts; }

    // Gives null when the descriptor makes no item, so a caller checks before use. Each call
    // replaces state: the fixture keeps the one belonging to the last item made, while the
    // neighbours are shared by both items.
    std::shared_ptr<HXFlowItem> make(HXFlowItemKind kind, HXPrimaryType primary = HXPrimaryType::Pelwick) {
        state = neighbours.makeState(primary, HXSecondaryType::None);
        // Both callbacks look at the fixture when they are called, so admin is read at that moment
        // and not when the item is made. The state passed to hub is ignored, as the fixture
        // supplies its own fakes.
        auto hub = [this](const std::shared_ptr<SetupStateManager>&) { return hubDependencies(); };
        auto admins = [this] { return admin; };
        auto d = kind == HXFlowItemKind::Migration ? MigrationFlowItem::descriptor(hub, admins)
                                                   : MigrationWithCloudConfigurationFlowItem::descriptor(hub, admins);
        return d.make(state);
    }
    // The item answers through a callback that may come later, so this pumps until the reply is
    // in. ASSERT macros need a void function, so a timeout is reported with EXPECT and gives an
    // empty optional, which equals neither true nor false.
    std::optional<bool> needsToRun(HXFlowItem& item) {
        std::optional<bool> answer;
        item.needsToRun([&answer](bool run) { answer = run; });
        EXPECT_TRUE(testing_support::pumpUntil([&] { return answer.has_value(); }));
        return answer;
    }

    std::shared_ptr<AccountsWithUser> accounts = std::make_shared<AccountsWithUser>();
};

struct RuleCase {
    const char* name;
    HXPrimaryType primary;
    std::uint64_t mode;
    bool skipRestore;
    bool managed;
    bool optedInFromKivo;
    bool migrationRuns;             // kind Migration
    // Checked for the Pelwick primary type alone; in the MigrationDrummet row the value is not
    // looked at.
    bool cloudConfigMigrationRuns;  // kind MigrationWithCloudConfiguration
    // True just in ManagementSkipsRestore: the person's mode is 3, but the skipped Restore is
    // noted as mode 1. DeclinedSkipsBoth already starts from mode 1 and expects no note.
    bool notesDeclined;             // analytics records migration mode 1
};

class MigrationFlowItemRulesTest : public MigrationFlowItemsTest, public ::testing::WithParamInterface<RuleCase> {};

TEST_P(MigrationFlowItemRulesTest, NeedsToRun) {
    const auto& c = GetParam();
    neighbours.migrationState->answers.set("selectedMigrationMode", c.mode);
    neighbours.migrationState->answers.set("didUserOptInToMigrateFromKivo", c.optedInFromKivo);
    neighbours.cloudConfiguration->answers.set("shouldDoManagedMigration", c.managed);
    if (c.skipRestore) neighbours.skipKeys->skipped.insert(PelwickSkipKey::Restore);

    auto migration = make(HXFlowItemKind::Migration, c.primary);
    ASSERT_TRUE(migration);
    EXPECT_EQ(needsToRun(*migration), std::optional<bool>(c.migrationRuns)) << c.name;
    if (c.primary == HXPrimaryType::Pelwick) {
        auto cloud = make(HXFlowItemKind::MigrationWithCloudConfiguration, c.primary);
        ASSERT_TRUE(cloud);
        EXPECT_EQ(needsToRun(*cloud), std::optional<bool>(c.cloudConfigMigrationRuns)) << c.name;
    }
    // Looked up after the items have answered. They share one analytics fake, so the note counts
    // whichever of them made it.
    EXPECT_EQ(analytics->calls.contains("noteUserSelectedPelwickMigrationMode 1"), c.notesDeclined) << c.name;
}

// No row lets both items run. With a managed migration, mode 3 and the Kivo opt-in give the run to
// the cloud configuration item, while mode 4 without the opt-in leaves it to the Migration item. A
// skipped Restore stops mode 3 for Pelwick but not for MigrationDrummet.
INSTANTIATE_TEST_SUITE_P(
    Rules, MigrationFlowItemRulesTest,
    ::testing::Values(
        RuleCase{"NotChosenShowsTheMigrationPane", HXPrimaryType::Pelwick, 0, false, false, false, true, false, false},
        RuleCase{"DeclinedSkipsBoth", HXPrimaryType::Pelwick, 1, false, true, true, false, false, false},
        RuleCase{"NearbyDeviceSetupSkipsBoth", HXPrimaryType::Pelwick, 5, false, false, false, false, false, false},
        RuleCase{"MigrationApplicationRunShowsItDespiteManagement", HXPrimaryType::MigrationDrummet, 3, true, false,
                 false, true, false, false},
        RuleCase{"ManagementSkipsRestore", HXPrimaryType::Pelwick, 3, true, false, false, false, false, true},
        RuleCase{"ManagedMigrationFromAKivoRunsLater", HXPrimaryType::Pelwick, 3, false, true, true, false, true,
                 false},
        RuleCase{"ManagedComputerFromWindowsRunsNow", HXPrimaryType::Pelwick, 4, false, true, false, true, false,
                 false}),
    [](const ::testing::TestParamInfo<RuleCase>& info) { return std::string(info.param.name); });

TEST_F(MigrationFlowItemsTest, DeclinedBuildsNoPane) {
    neighbours.migrationState->answers.set("selectedMigrationMode", std::uint64_t{1});
    auto item = make(HXFlowItemKind::Migration);
    // The answer itself is covered by the DeclinedSkipsBoth row; the call is made here because a
    // forward pass is what builds a pane when one is wanted.
    needsToRun(*item);
    EXPECT_FALSE(std::dynamic_pointer_cast<MigrationFlowItem>(item)->vc());
}

TEST_F(MigrationFlowItemsTest, EveryForwardPassBuildsAFreshPaneAndTheSameOneIsShownUntilThen) {
    auto item = make(HXFlowItemKind::Migration);
    needsToRun(*item);
    auto first = item->viewController();
    EXPECT_EQ(item->viewController(), first);
    EXPECT_EQ(first->setupStateManager(), state);
    // A second needsToRun stands for coming forward to the item again, and the pane from the first
    // pass must not be reused.
    needsToRun(*item);
    EXPECT_NE(item->viewController(), first);
}

// Making the item is enough to publish the configuration: neither needsToRun nor viewController is
// called before it is read back. The name and password come from AccountsWithUser.
TEST_F(MigrationFlowItemsTest, TheManagedMigrationItemPublishesTheNewAccount) {
    neighbours.cloudConfiguration->answers.set("shouldDoManagedMigration", true);
    auto item = make(HXFlowItemKind::MigrationWithCloudConfiguration);
    ASSERT_TRUE(item);
    auto config = neighbours.migrationState->config;
    ASSERT_TRUE(config);
    EXPECT_TRUE(config->isManaged());
    EXPECT_EQ(config->username(), std::optional<std::string>("ada"));
    ASSERT_TRUE(config->password());
    EXPECT_FALSE(config->didUserSkipManagedMigration());
    EXPECT_FALSE(log.contains("pw-of-ada"));
    EXPECT_FALSE(item->allowsNavigatingBack());
}

// Without an account manager there is no new account to publish, so the managed item is not made
// at all, whereas the plain Migration item does not depend on it.
TEST_F(MigrationFlowItemsTest, TheManagedMigrationItemNeedsTheAccountManager) {
    neighbours.localAccounts = nullptr;
    EXPECT_FALSE(make(HXFlowItemKind::MigrationWithCloudConfiguration));
    EXPECT_TRUE(make(HXFlowItemKind::Migration));
}

struct CompletionCase {
    const char* name;
    bool skipped;
    bool switches;
    Action action;
    bool alert;
};

class ManagedMigrationCompletionTest : public MigrationFlowItemsTest,
                                       public ::testing::WithParamInterface<CompletionCase> {};

TEST_P(ManagedMigrationCompletionTest, AfterTheManagedMigration) {
    const auto& c = GetParam();
    accounts->switches = c.switches;
    auto item = make(HXFlowItemKind::MigrationWithCloudConfiguration);
    // The flag belongs to the configuration that make has just published, so this has to come
    // after make and before the completion reads it.
    neighbours.migrationState->config->setDidUserSkipManagedMigration(c.skipped);
    item->viewController();
    // Counted separately because a second reply with the same action would leave the optional
    // looking right.
    int replies = 0;
    std::optional<Action> action;
    item->flowItemCompleted(PelwickWindowControllerNavigationType::Next, [&](Action a) {
        ++replies;
        action = a;
    });
    driver.runUntilIdle();
    EXPECT_EQ(replies, 1) << c.name;
    EXPECT_EQ(action, std::optional<Action>(c.action)) << c.name;
    // The switch is tried exactly when the managed migration was skipped, so the value of switches
    // has no effect in the NotSkippedMovesOn row.
    EXPECT_EQ(accounts->calls.contains("performFastUserSwitch"), c.skipped) << c.name;
}

// Once the migration is skipped, the result of the user switch decides: success ends setup with
// Quit, failure keeps the person on the pane with KeepButtonsDisabled.
INSTANTIATE_TEST_SUITE_P(
    Completion, ManagedMigrationCompletionTest,
    ::testing::Values(CompletionCase{"NotSkippedMovesOn", false, false, Action::Forward, false},
                      CompletionCase{"SkippedSwitchesUsersAndQuits", true, true, Action::Quit, false},
                      CompletionCase{"SkippedAndTheSwitchFailsKeepsTheButtonsDisabled", true, false,
                                     Action::KeepButtonsDisabled, true}),
    [](const ::testing::TestParamInfo<CompletionCase>& info) { return std::string(info.param.name); });

}  // namespace
