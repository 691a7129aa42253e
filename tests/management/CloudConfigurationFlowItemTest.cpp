// The remote-management flow items without a window: which phase runs (per
// run type, from the enrollment client's configuration through the real
// configuration manager), and what leaving the pane does: the phase is
// reset, the terms marker goes when management skips the terms, and a
// migration that management forbids is told once, with action 5.

#include "management/CloudConfigurationManager.h"
#include "management/cloudconfig/CloudConfigurationFlowItem.h"
#include "management/cloudconfig/CloudConfigurationPhase2FlowItem.h"

#include "FakeEnrollmentClient.h"
#include "flow/state/SetupStateManager.h"
#include "platform/enrollment/EnrollmentBusNames.h"
#include "platform/log/Log.h"
#include "support/FakeNeighbours.h"
#include "support/RunLoopPump.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <set>

namespace {

using Action = PelwickWindowControllerFlowCompletionAction;
using Navigation = PelwickWindowControllerNavigationType;
using Phase = CloudConfigurationWelcomePhase;
using management_testing::FakeEnrollmentClient;
using testing_support::FakeNeighbours;

// Checks two decisions of the remote-management flow items: whether needsToRun() lets a phase run,
// and which action flowItemCompleted() replies when the pane is left. Both answer through a
// callback, so answerOnce() puts the question, pumps the run loop until a reply comes and checks
// that there was just one. The phase test feeds a CloudConfigurationManager from a fake enrollment
// client, while the leaving test scripts a fake configuration manager and reads recorded calls,
// log lines and the reply. The leaving test asks needsToRun() before it leaves the pane.
bool logged(const platform::log::Capture& capture, std::string_view text) {
    const auto texts = capture.texts();
    return std::any_of(texts.begin(), texts.end(),
                       [&](const std::string& line) { return line.find(text) != std::string::npos; });
}

// What one reply of the item was.
template <typename T>
std::optional<T> answerOnce(const std::function<void(std::function<void(T)>)>& ask) {
    std::optional<T> answer;
    int replies = 0;
    ask([&](T value) {
        answer = value;
        ++replies;
    });
    // The reply may come during the call or later from the run loop; pumping covers both.
    EXPECT_TRUE(testing_support::pumpUntil([&] { return replies > 0; }));
    EXPECT_EQ(replies, 1) << "the item replies exactly once";
    // Stays empty when no reply came, so the caller's comparison with an expected value fails as
    // well.
    return answer;
}

// Managed, with the pane shown, in both forms. `authenticateFirst` adds the Platform SSO entry,
// and in the table below that entry is what makes phase 2 run in addition to phase 1.
platform::enrollment::EnrollmentConfiguration managedWithPane(bool authenticateFirst) {
    platform::enrollment::EnrollmentConfiguration configuration;
    configuration.managed = true;
    configuration.showRemoteManagementPane = true;
    if (authenticateFirst)
        configuration.setupInformation = platform::Value::dictionary(
            {{platform::enrollment::kPlatformSSOEntryKey,
              platform::Value::dictionary({{platform::enrollment::kAuthenticateDuringDeviceConfigurationKey, true}})}});
    return configuration;
}

TEST(CloudConfigurationFlowItem, EachPhaseRunsWhenTheEnrollmentClientSaysSoAndOnlyAFirstBootRunAsksTheNearbyDevice) {
    struct Case {
        const char* name;
        HXPrimaryType primary;
        HXSecondaryType secondary;
        // Empty leaves the client without a configuration, as on an unmanaged computer.
        std::optional<platform::enrollment::EnrollmentConfiguration> configuration;
        bool expressSent;
        bool phase1, phase2;
        // Expected only of a phase that runs; the loop combines it with `phase1` or `phase2`.
        bool hadProximityConnection;
    };
    // The pane alone gives phase 1, the single sign-on entry gives both phases, and no
    // configuration gives neither. The two per-user rows have the nearby device's settings present
    // as well, yet expect no proximity connection, because such a run does not use them.
    const Case cases[] = {
        {"first boot, unmanaged", HXPrimaryType::Pelwick, HXSecondaryType::None, std::nullopt, true, false, false,
         false},
        {"first boot, managed", HXPrimaryType::Pelwick, HXSecondaryType::None, managedWithPane(false), false, true,
         false, false},
        {"first boot, nearby device sent its settings", HXPrimaryType::Pelwick, HXSecondaryType::None,
         managedWithPane(false), true, true, false, true},
        {"first boot, single sign-on before enrolment", HXPrimaryType::Pelwick, HXSecondaryType::None,
         managedWithPane(true), false, true, true, false},
        {"per-user forced enrollment: no nearby-device session", HXPrimaryType::MiniDrummet,
         HXSecondaryType::ForceMDMEnrollment, managedWithPane(false), true, true, false, false},
        {"per-user management migration", HXPrimaryType::MiniDrummet, HXSecondaryType::MDMMigration,
         managedWithPane(true), true, true, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto neighbours = FakeNeighbours::all();
        if (c.expressSent) neighbours.proximitySetup->sentExpressSettings = platform::Value::dictionary({{"x", 1}});
        auto client = std::make_shared<FakeEnrollmentClient>();
        if (c.configuration) client->set(*c.configuration);
        // The client is captured by value, so the state object's configuration manager and the
        // items' source below share one client and therefore one configuration.
        neighbours.adjustFactories = [client](SetupStateManagerFactories& factories) {
            factories.cloudConfigurationManager = [client] { return std::make_shared<CloudConfigurationManager>(client); };
        };
        auto state = neighbours.makeState(c.primary, c.secondary);
        const auto source = [client] { return std::shared_ptr<platform::enrollment::EnrollmentClient>(client); };

        for (auto [descriptor, expected] : {std::pair{CloudConfigurationFlowItem::descriptor(source), c.phase1},
                                            std::pair{CloudConfigurationPhase2FlowItem::descriptor(source), c.phase2}}) {
            auto item = std::dynamic_pointer_cast<CloudConfigurationFlowItemBase>(descriptor.make(state));
            ASSERT_TRUE(item);
            // Both items use the same fake, so a call made for phase 1 would otherwise be counted
            // for phase 2.
            neighbours.proximitySetup->calls.clear();
            EXPECT_EQ(answerOnce<bool>([&](auto reply) { item->needsToRun(reply); }), expected);
            EXPECT_EQ(item->hadProximityConnection(), expected && c.hadProximityConnection);
            // Advertising is ended only by an item that will run, and only where the state object
            // has a proximity manager. With single sign-on on first boot both phases run, so each
            // of them must ask.
            const bool asked = expected && state->proximitySetupManager() != nullptr;
            EXPECT_EQ(neighbours.proximitySetup->calls.contains("endAdvertisingProximitySetup"), asked);
            EXPECT_TRUE(item->allowsNavigatingBack());
        }
    }
}

TEST(CloudConfigurationFlowItem, AnItemNeedsAConfigurationManager) {
    FakeNeighbours neighbours = FakeNeighbours::all();
    // Without the fake the state object has no configuration manager to hand out. The descriptor
    // then returns null instead of an item, so a caller has to check the pointer before using it.
    neighbours.cloudConfiguration.reset();
    auto state = neighbours.makeState(HXPrimaryType::Pelwick, HXSecondaryType::None);
    EXPECT_EQ(CloudConfigurationFlowItem::descriptor([] { return nullptr; }).make(state), nullptr);
}

// One way of leaving the pane: the fields up to `markerRemoved` set the scene, and the rest are
// the expected outcome.
struct Leaving {
    const char* name;
    Navigation navigation;
    std::set<PelwickSkipKey> skipped;
    std::optional<std::uint64_t> mode;  // none: no migration manager
    bool expressSent;
    bool markerRemoved;  // false: the daemon fails to remove it
    Action action;
    // Whether the daemon is asked at all, whatever it then answers.
    bool removalAsked;
    const char* line;  // nullptr: none of the migration lines
    bool alert;
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name when a case fails,
// instead of the bytes of the struct.
void PrintTo(const Leaving& c, std::ostream* out) { *out << c.name; }

class LeavingThePane : public ::testing::TestWithParam<Leaving> {};

TEST_P(LeavingThePane, ResetsThePhaseRemovesTheMarkerAndTellsOfABlockedMigrationOnce) {
    const Leaving& c = GetParam();
    platform::log::Capture capture;
    auto neighbours = FakeNeighbours::all();
    neighbours.skipKeys->skipped = c.skipped;
    if (c.mode)
        neighbours.migrationState->answers.set("selectedMigrationMode", *c.mode);
    else
        neighbours.migrationState.reset();
    if (c.expressSent) neighbours.proximitySetup->sentExpressSettings = platform::Value::dictionary({{"x", 1}});
    neighbours.systemAdministration->answers.set("removeTOSRequiredCookie", c.markerRemoved);
    // Makes phase 1 want to run, so that needsToRun() answers true and the item is entered before
    // it is left.
    neighbours.cloudConfiguration->answers.set("flowItemNeedsToRunForPhase 1", true);
    auto state = neighbours.makeState(HXPrimaryType::Pelwick, HXSecondaryType::None);
    auto item = std::dynamic_pointer_cast<CloudConfigurationFlowItemBase>(
        CloudConfigurationFlowItem::descriptor([] { return std::make_shared<FakeEnrollmentClient>(); }).make(state));
    ASSERT_TRUE(item);
    ASSERT_EQ(answerOnce<bool>([&](auto reply) { item->needsToRun(reply); }), true);
    // Entering may already have recorded calls; from here on the list holds only what leaving
    // does.
    neighbours.cloudConfiguration->calls.clear();

    EXPECT_EQ(answerOnce<Action>([&](auto reply) { item->flowItemCompleted(c.navigation, reply); }), c.action);
    // The phase goes back to 0 exactly once for every navigation, Back and Cancel included.
    EXPECT_EQ(neighbours.cloudConfiguration->calls.count("setCurrentViewControllerPhase 0"), 1u);
    EXPECT_EQ(neighbours.systemAdministration->calls.countOperation("removeTOSRequiredCookie"), c.removalAsked ? 1u : 0u);
    if (c.removalAsked) {
        EXPECT_TRUE(logged(capture, std::string("Removed terms cookie with success: ") +
                                        (c.markerRemoved ? "true" : "false")));
    }
    // Each line is checked both ways: the one the row names must be logged and the others must
    // not. With a null `c.line` the && stops before a string_view is made from it, and all four
    // must be absent.
    for (const char* line : {"Migration skipping is set, showing migration skip alert",
                             "Device had proximity connection, showing proximity alert",
                             "User selected no migration mode, no alert needed",
                             "Somehow reached the cloud configuration controller with invalid state of "})
        EXPECT_EQ(logged(capture, line), c.line && std::string_view(c.line) == line) << line;
    EXPECT_EQ(item->showedUnableToMigrateAlert(), c.alert);

    // The other navigations never raise the alert, so a second round would show nothing more.
    if (c.navigation != Navigation::Next) return;
    // Forward a second time: at most one alert per run.
    capture.clear();
    // A row that showed its alert now goes Forward, since the user has been told; a row without
    // one replies as it did before.
    EXPECT_EQ(answerOnce<Action>([&](auto reply) { item->flowItemCompleted(Navigation::Next, reply); }),
              c.alert ? Action::Forward : c.action);
    EXPECT_FALSE(logged(capture, "showing migration skip alert"));
    EXPECT_FALSE(logged(capture, "showing proximity alert"));
}

const std::set<PelwickSkipKey> kTermsAndRestore{PelwickSkipKey::TOS, PelwickSkipKey::Restore};

// Among the Next rows the marker's removal is asked for exactly when TOS is skipped, and a failed
// removal still goes Forward. Modes 3 and 4 raise the alert when Restore is skipped; mode 5 does
// so only when the nearby device sent its settings. Cancel and Alternate go Forward with the same
// keys and mode that bring the alert under Next. The row names become test names, so they must be
// unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, LeavingThePane,
    ::testing::Values(
        Leaving{"Back", Navigation::Back, kTermsAndRestore, 3, false, true, Action::Back, false, nullptr, false},
        Leaving{"Cancel", Navigation::Cancel, kTermsAndRestore, 3, false, true, Action::Forward, false, nullptr, false},
        Leaving{"Alternate", Navigation::Alternate, kTermsAndRestore, 3, false, true, Action::Forward, false, nullptr,
                false},
        Leaving{"NextFromAKivoWithTermsAndRestoreSkipped", Navigation::Next, kTermsAndRestore, 3, false, true,
                Action::KeepButtonsDisabled, true, "Migration skipping is set, showing migration skip alert", true},
        Leaving{"NextFromAWindowsPCWithRestoreSkipped", Navigation::Next, {PelwickSkipKey::Restore}, 4, false, true,
                Action::KeepButtonsDisabled, false, "Migration skipping is set, showing migration skip alert", true},
        Leaving{"NextFromAKivoWithoutTheRestoreKey", Navigation::Next, {PelwickSkipKey::TOS}, 3, false, false,
                Action::Forward, true, nullptr, false},
        Leaving{"NextFromANearbyDeviceThatSentItsSettings", Navigation::Next, {}, 5, true, true,
                Action::KeepButtonsDisabled, false, "Device had proximity connection, showing proximity alert", true},
        Leaving{"NextFromANearbyDeviceThatSentNothing", Navigation::Next, kTermsAndRestore, 5, false, true,
                Action::Forward, true, nullptr, false},
        Leaving{"NextWithoutMigration", Navigation::Next, kTermsAndRestore, 1, false, true, Action::Forward, true,
                "User selected no migration mode, no alert needed", false},
        Leaving{"NextWithAnUnsetMode", Navigation::Next, {}, 0, false, true, Action::Forward, false,
                "Somehow reached the cloud configuration controller with invalid state of ", false},
        Leaving{"NextWithoutAMigrationManager", Navigation::Next, kTermsAndRestore, std::nullopt, true, true,
                Action::Forward, true, nullptr, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
