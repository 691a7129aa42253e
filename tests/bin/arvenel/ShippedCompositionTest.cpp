// What the shipped composition root hands the spine: a descriptor for every
// kind that is built, with the static answers of the catalogue, and a
// manager factory that builds for every manager whose subsystem exists.
// Both lists of what is missing are explicit here; a feature that adds a
// kind or a manager shrinks them.

#include "bin/arvenel/ArvenelFlowItems.h"
#include "bin/arvenel/ArvenelManagers.h"

#include "flow/engine/HXFlowItemRegistry.h"
#include "flow/neighbours/HXNullSkipKeyManager.h"
#include "flow/neighbours/MigrationPanes.h"
#include "flow/state/HXPerUserState.h"
#include "flow/state/SetupStateManager.h"
#include "network/NetworkErrorDictionaries.h"
#include "network/NetworkingManager.h"
#include "platform/prefs/Preferences.h"
#include "support/FakeNeighbours.h"
#include "support/FixtureCatalogue.h"
#include "support/TempRoot.h"
#include "support/fakes/FakeUserAgent.h"

#include "daemons/HXUTConnectionTestMachine.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <future>
#include <set>
#include <string>
#include <vector>

namespace {

using K = HXFlowItemKind;

// The kinds no subsystem has built yet: the shipped registry has no
// descriptor for them, so a run passes over them.
const std::set<HXFlowItemKind> kNotBuiltYet{
};

// The managers no subsystem has built yet: their factories stay empty and
// the state object answers their defaults.
const std::set<std::string> kEmptyFactories{
    "featureFlagsManager",
};

// How the descriptor's static answers differ from the kind's row; empty when they agree.
std::vector<std::string> differences(const HXFlowItemDescriptor& descriptor, const fixture::StaticAnswers& row) {
    std::vector<std::string> found;
    if (descriptor.kind != row.kind) found.push_back(fmt::format("registered as {}", descriptor.kind));
    if (descriptor.supportedPrimaryTypes != row.primary) found.push_back("supported primary types");
    if (descriptor.supportedSecondaryTypes != row.secondary) found.push_back("supported secondary types");
    if (descriptor.skipKey != row.skipKey) found.push_back("skip key");
    if (descriptor.expressFeatures != row.expressFeatures) found.push_back("express features");
    if (static_cast<bool>(descriptor.flowItemSkipped) != row.ownSkippedNotice) found.push_back("skipped notice");
    if (!descriptor.make) found.push_back("no constructor");
    return found;
}

const fixture::StaticAnswers& rowOf(HXFlowItemKind kind) {
    const auto& rows = fixture::catalogue();
    return *std::find_if(rows.begin(), rows.end(), [kind](const auto& row) { return row.kind == kind; });
}

TEST(ShippedRegistry, EveryKindIsRegisteredOrListedAsNotBuiltYet) {
    const auto registry = ArvenelFlowItems::makeRegistry();
    for (HXFlowItemKind kind : allFlowItemKinds()) {
        const bool registered = registry->descriptorFor(kind) != nullptr;
        const bool listed = kNotBuiltYet.count(kind) > 0;
        EXPECT_NE(registered, listed) << rawValue(kind)
                                      << (registered ? " is registered: take it off the not-built-yet list"
                                                     : " has no descriptor and is not on the not-built-yet list");
    }
    EXPECT_EQ(registry->registeredCount() + kNotBuiltYet.size(), kHXFlowItemKindCount);
}

TEST(ShippedRegistry, EveryRegisteredDescriptorAnswersItsCatalogueRow) {
    const auto registry = ArvenelFlowItems::makeRegistry();
    for (HXFlowItemKind kind : allFlowItemKinds()) {
        const HXFlowItemDescriptor* descriptor = registry->descriptorFor(kind);
        if (!descriptor) continue;
        const auto found = differences(*descriptor, rowOf(kind));
        EXPECT_TRUE(found.empty()) << rawValue(kind) << " differs from its row: " << fmt::format("{}", fmt::join(found, ", "));
    }
}

// The comparison the test above relies on: a descriptor made from its row
// agrees, and a change of any one static answer is named.
TEST(ShippedRegistry, TheRowComparisonNamesEachDifference) {
    const auto& row = rowOf(K::LocationServices);
    const auto fromRow = [&row] {
        HXFlowItemDescriptor descriptor = fixture::descriptorOf(row);
        descriptor.make = [](const std::shared_ptr<SetupStateManager>&) { return nullptr; };
        if (row.ownSkippedNotice) descriptor.flowItemSkipped = [](FlowItemSkipReason, SetupStateManager&) {};
        return descriptor;
    };
    EXPECT_TRUE(differences(fromRow(), row).empty());

    struct Change {
        const char* named;
        std::function<void(HXFlowItemDescriptor&)> apply;
    };
    const Change changes[] = {
        {"registered as TimeZone", [](auto& d) { d.kind = K::TimeZone; }},
        {"supported primary types", [](auto& d) { d.supportedPrimaryTypes.pop_back(); }},
        {"supported secondary types", [](auto& d) { d.supportedSecondaryTypes.push_back(HXSecondaryType::FLO); }},
        {"skip key", [](auto& d) { d.skipKey.reset(); }},
        {"express features", [](auto& d) { d.expressFeatures.clear(); }},
        {"skipped notice", [](auto& d) { d.flowItemSkipped = nullptr; }},
        {"no constructor", [](auto& d) { d.make = nullptr; }},
    };
    for (const auto& change : changes) {
        auto descriptor = fromRow();
        change.apply(descriptor);
        EXPECT_EQ(differences(descriptor, row), std::vector<std::string>{change.named});
    }
}

// One row per factory of the state object: whether the shipped root fills
// it, and building a manager with it.
struct BuildArguments {
    std::shared_ptr<SetupStateManager> state;
    HXPerUserState& perUserState;
    std::uint32_t targetUID;
};
using Factories = SetupStateManagerFactories;
struct FactoryRow {
    const char* name;
    std::function<bool(const Factories&)> filled;
    std::function<bool(const Factories&, BuildArguments&)> builds;
};

#define FACTORY_ROW(member, ...)                                                                  \
    FactoryRow {                                                                                  \
        #member, [](const Factories& f) { return static_cast<bool>(f.member); },                  \
            [](const Factories& f, [[maybe_unused]] BuildArguments& a) { return f.member(__VA_ARGS__) != nullptr; } \
    }

std::vector<FactoryRow> factoryRows() {
    constexpr HXPrimaryType P = HXPrimaryType::Pelwick;
    constexpr HXSecondaryType S = HXSecondaryType::None;
    return {
        FACTORY_ROW(analyticsManager),
        FACTORY_ROW(systemAdministration),
        FACTORY_ROW(userAgent, a.targetUID),
        FACTORY_ROW(cirrantUtilities),
        FACTORY_ROW(corvaneIDSignInController),
        FACTORY_ROW(featureFlagsManager),
        FACTORY_ROW(launchPreferencesHandler),
        FACTORY_ROW(cloudConfigurationManager),
        FACTORY_ROW(incompatibleSoftwareManager),
        FACTORY_ROW(mdmSkipKeyManager),
        FACTORY_ROW(powerManagementManager),
        FACTORY_ROW(networkingManager, *a.state),
        FACTORY_ROW(dateAndTimeManager),
        FACTORY_ROW(servicesManager),
        FACTORY_ROW(softwareUpdateManager, *a.state),
        FACTORY_ROW(autoAdvanceManager),
        FACTORY_ROW(wifiManager, a.state->networkingManager()),
        FACTORY_ROW(countryManager, *a.state),
        FACTORY_ROW(multilingualManager, *a.state),
        FACTORY_ROW(migrationStateManager, P, S, std::make_shared<HXNullSkipKeyManager>(), nullptr),
        FACTORY_ROW(localUserAccountManager),
        FACTORY_ROW(cirrantManager),
        FACTORY_ROW(proximityZeltEnrollmentManager, nullptr),
        FACTORY_ROW(proximitySetupManager, nullptr, nullptr),
        FACTORY_ROW(languageCookieHandler),
        FACTORY_ROW(cirrantManagerWithUserAgent, nullptr),
        // The hardened-mode manager exists only with an agent.
        FACTORY_ROW(bastilModeManager, std::make_shared<fakes::FakeUserAgent>(), nullptr),
        FACTORY_ROW(registrationServerManager, "NZ"),
        FACTORY_ROW(expressSetupManager, *a.state),
        FACTORY_ROW(showcaseManager, nullptr, nullptr),
        FACTORY_ROW(legalAndRegulatoryManager, nullptr, a.perUserState),
        FACTORY_ROW(preloginTasksManager),
        FACTORY_ROW(wareportManager, nullptr, nullptr, a.perUserState, nullptr),
        FACTORY_ROW(expressCorvanePayManager),
        FACTORY_ROW(intelligenceManager, nullptr, P),
    };
}
#undef FACTORY_ROW

TEST(ShippedManagers, EveryFactoryHasARow) {
    // Every factory is a std::function of the same size, so a factory added
    // to the state object without a row here shows in the size.
    EXPECT_EQ(sizeof(Factories), factoryRows().size() * sizeof(std::function<void()>))
        << "a factory of SetupStateManagerFactories has no row in factoryRows()";
}

TEST(ShippedManagers, TheEmptyFactoriesAreExactlyTheListedOnes) {
    const Factories factories = ArvenelManagers::factories();
    for (const auto& row : factoryRows()) {
        const bool listed = kEmptyFactories.count(row.name) > 0;
        EXPECT_NE(row.filled(factories), listed)
            << row.name << (listed ? " is filled: take it off the list of empty factories"
                                   : " is empty and not on the list of empty factories");
    }
}

// A machine with a target user, a private bus and the trampoline serving, so
// the clients of the daemon and the agent connect as in a run.
class ShippedManagersOnAMachine : public daemons_testing::HXUTConnectionTestMachine {
protected:
    void SetUp() override { setUpServing(); }
};

TEST_F(ShippedManagersOnAMachine, EveryFilledFactoryBuildsItsManager) {
    platform::Preferences::resetProcessState();
    HXPerUserState::resetCurrentPerUserStateForTesting();
    const Factories factories = ArvenelManagers::factories();
    BuildArguments arguments{SetupStateManager::create(HXPrimaryType::Pelwick, HXSecondaryType::None, 0, {}, nullptr),
                             HXPerUserState::currentPerUserState(), targetUID};
    std::size_t built = 0;
    for (const auto& row : factoryRows()) {
        if (!row.filled(factories)) continue;
        EXPECT_TRUE(row.builds(factories, arguments)) << row.name << " built nothing";
        ++built;
    }
    EXPECT_EQ(built + kEmptyFactories.size(), factoryRows().size());
    platform::Preferences::resetProcessState();
}

// The shipped networking manager reaches its neighbours through the state
// object: once the internet is reachable it asks the daemon for the time
// server once per process and tells analytics of every connection, and the
// enrollment configuration decides whether the person may go on offline.
TEST(ShippedManagers, TheNetworkingManagerAsksItsNeighboursThroughTheStateObject) {
    testing_support::TempRoot root;
    // The internet answers reachable without a watch.
    root.write("/.HXNetworkDeceptionDrummet", "");
    platform::Preferences::resetProcessState();
    auto neighbours = testing_support::FakeNeighbours::all();
    neighbours.networking = nullptr;
    neighbours.adjustFactories = [](Factories& f) { f.networkingManager = ArvenelManagers::factories().networkingManager; };
    neighbours.cloudConfiguration->answers.set("isAllowedToSkipNetworkSetup", false);
    auto state = neighbours.makeState(HXPrimaryType::Pelwick, HXSecondaryType::None);
    auto networking = std::dynamic_pointer_cast<network::NetworkingManager>(state->networkingManager());
    ASSERT_NE(networking, nullptr);

    for (int call = 0; call < 2; ++call) {
        auto applied = std::async(std::launch::async, [&] { return networking->applySettings(nullptr); });
        ASSERT_EQ(applied.wait_for(std::chrono::seconds(30)), std::future_status::ready);
        EXPECT_TRUE(applied.get());
    }
    EXPECT_EQ(neighbours.systemAdministration->calls.count("setTimeServer"), 1u);
    EXPECT_EQ(neighbours.analytics->calls.count("noteUserConnectedDuringDrummet 1"), 2u);
    EXPECT_EQ(networking->reachabilityErrorDictionary().buttons,
              network::NetworkErrorDictionaries::internetRequiredZeltMessage(false).buttons);
    neighbours.cloudConfiguration->answers.set("isAllowedToSkipNetworkSetup", true);
    EXPECT_EQ(networking->reachabilityErrorDictionary().title,
              network::NetworkErrorDictionaries::genericReachabilityErrorDict().title);
    platform::Preferences::resetProcessState();
}

// The transfer's panes (progress, summary, done) are made by the shipped
// migration pane registry.
TEST(ShippedMigrationPanes, TheTransferPanesHaveTheirFactories) {
    auto panes = ArvenelFlowItems::migrationPanes();
    for (MigrationPaneID pane : {MigrationPaneProgress, MigrationPaneError, MigrationPaneDone})
        EXPECT_TRUE(panes->hasFactory(pane)) << PaneIdentifiersTransformer::nameForPaneID(pane);
}

// Pairing with a PC and serving this computer to another are made by the
// shipped migration pane registry.
TEST(ShippedMigrationPanes, ThePairingAndServingPanesHaveTheirFactories) {
    auto panes = ArvenelFlowItems::migrationPanes();
    for (MigrationPaneID pane : {MigrationPanePairing, MigrationPaneToAnotherKivo})
        EXPECT_TRUE(panes->hasFactory(pane)) << PaneIdentifiersTransformer::nameForPaneID(pane);
}

// A migration runs end to end in the shipped program: every pane the hub
// shows (2 to 10; pane 1 is the hub itself) has its factory, and no kind or
// manager of the migration subsystems is left on a list of what is missing.
TEST(ShippedMigrationPanes, EveryPaneOfTheHubHasItsFactory) {
    auto panes = ArvenelFlowItems::migrationPanes();
    EXPECT_FALSE(panes->hasFactory(MigrationPaneWelcome)) << "the hub is no pane of the registry";
    for (MigrationPaneID pane = MigrationPaneChooseSystem; pane <= MigrationPaneRestart; ++pane)
        EXPECT_TRUE(panes->hasFactory(pane)) << PaneIdentifiersTransformer::nameForPaneID(pane);
}

TEST(ShippedMigrationPanes, NoMigrationKindOrManagerIsListedAsMissing) {
    const auto registry = ArvenelFlowItems::makeRegistry();
    for (HXFlowItemKind kind : {K::MigrationEntry, K::ProximitySetup, K::Migration, K::MigrationWithCloudConfiguration,
                                K::IncompatibleSoftware}) {
        EXPECT_EQ(kNotBuiltYet.count(kind), 0u) << rawValue(kind);
        EXPECT_NE(registry->descriptorFor(kind), nullptr) << rawValue(kind);
    }
    const std::set<std::string> managers{"migrationStateManager", "proximitySetupManager", "incompatibleSoftwareManager"};
    const Factories factories = ArvenelManagers::factories();
    std::size_t seen = 0;
    for (const auto& row : factoryRows()) {
        if (!managers.count(row.name)) continue;
        ++seen;
        EXPECT_EQ(kEmptyFactories.count(row.name), 0u) << row.name;
        EXPECT_TRUE(row.filled(factories)) << row.name;
    }
    EXPECT_EQ(seen, managers.size()) << "a migration manager has no row in factoryRows()";
}

}  // namespace
