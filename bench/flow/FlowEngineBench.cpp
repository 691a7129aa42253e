// How long the flow engine takes to decide, per kind, when every item
// declines to run: the worst case of a pane change, a forward step that walks
// the rest of the catalogue. Run with the log sent elsewhere
// (2>/dev/null): each decision writes one log line, as in the product.

#include "flow/engine/HXFlowController.h"
#include "flow/engine/HXFlowItem.h"
#include "flow/engine/HXFlowItemRegistry.h"
#include "flow/engine/HXFlowSkipHandler.h"
#include "flow/state/SetupStateManager.h"
#include "management/MDMSkipKeyManager.h"
#include "platform/enrollment/EnrollmentClient.h"
#include "platform/foundation/PropertyList.h"
#include "platform/fs/PropertyListFile.h"
#include "platform/fs/Root.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/dispatch/Sync.h"
#include "platform/log/Log.h"
#include "support/FixtureCatalogue.h"

#include <benchmark/benchmark.h>

#include <optional>

namespace {

class DecliningItem : public HXFlowItem {
public:
    std::shared_ptr<PelwickViewController> viewController() override { return nullptr; }
    void needsToRun(NeedsToRunReply reply) override { reply(false); }
};

// The catalogue with its real static answers, or with every kind accepting
// every run (so each kind reaches its item's answer).
std::shared_ptr<HXFlowItemRegistry> makeRegistry(bool acceptEveryRun) {
    auto registry = std::make_shared<HXFlowItemRegistry>();
    for (const auto& answers : fixture::catalogue()) {
        HXFlowItemDescriptor descriptor = fixture::descriptorOf(answers);
        if (acceptEveryRun) {
            descriptor.supportedPrimaryTypes = {HXPrimaryType::MiniDrummet};
            descriptor.supportedSecondaryTypes = {HXSecondaryType::None};
        }
        descriptor.make = [](const std::shared_ptr<SetupStateManager>&) { return std::make_shared<DecliningItem>(); };
        descriptor.flowItemSkipped = [](FlowItemSkipReason, SetupStateManager&) {};
        registry->registerDescriptor(std::move(descriptor));
    }
    return registry;
}

// Forward from the first kind over the 66 that follow, every one declining.
// With `logInMemory` the log lines are kept in memory instead of written out,
// which leaves the engine's own cost.
void forwardOverTheCatalogue(benchmark::State& state, bool acceptEveryRun, bool logInMemory = false) {
    std::optional<platform::log::Capture> capture;
    if (logInMemory) capture.emplace();
    platform::RunLoop::main();
    auto setup = SetupStateManager::create(HXPrimaryType::MiniDrummet, HXSecondaryType::None, 501, {});
    auto controller =
        HXFlowController::create(HXPrimaryType::MiniDrummet, HXSecondaryType::None, "", 501, setup,
                                 {makeRegistry(acceptEveryRun)});
    // Make the first kind current through a side trip, so each forward walks the whole catalogue.
    controller->navigateToSideTrip("FirstLoginOptimization");
    for (auto _ : state) {
        platform::DispatchSemaphore answered;
        controller->navigateForwardsWithCompletionHandler([&](auto) { answered.signal(); });
        answered.wait();
        if (capture) capture->clear();
    }
    const double decisions = static_cast<double>(kHXFlowItemKindCount - 1);
    state.counters["decisions"] = decisions;
    state.counters["us_per_decision"] = benchmark::Counter(
        decisions * static_cast<double>(state.iterations()),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert, benchmark::Counter::kIs1000);
}

void BM_ForwardOverCatalogue_RealStatics(benchmark::State& state) { forwardOverTheCatalogue(state, false); }
void BM_ForwardOverCatalogue_EveryItemAsked(benchmark::State& state) { forwardOverTheCatalogue(state, true); }
void BM_ForwardOverCatalogue_EveryItemAsked_LogInMemory(benchmark::State& state) {
    forwardOverTheCatalogue(state, true, true);
}

// The skip handler alone: one pass over the 67 kinds' static answers.
void BM_SkipHandlerOverCatalogue(benchmark::State& state) {
    auto setup = SetupStateManager::create(HXPrimaryType::MiniDrummet, HXSecondaryType::FLO, 501, {});
    auto registry = makeRegistry(false);
    auto controller = HXFlowController::create(HXPrimaryType::MiniDrummet, HXSecondaryType::FLO, "", 501, setup,
                                               {registry});
    for (auto _ : state) {
        for (auto kind : allFlowItemKinds()) {
            benchmark::DoNotOptimize(controller->skipHandler().skipReason(*registry->descriptorFor(kind)));
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kHXFlowItemKindCount));
}

// An enrollment client that holds a configuration skipping four panes.
class InMemoryEnrollment final : public platform::enrollment::EnrollmentClient {
public:
    InMemoryEnrollment() {
        platform::enrollment::EnrollmentConfiguration held;
        held.skipKeys = {"TermsOfAddress", "Accessibility", "TOS", "Appearance"};
        configuration_ = std::make_shared<const platform::enrollment::EnrollmentConfiguration>(std::move(held));
    }
    void startForFirstBoot() override {}
    void startForPerUserRun(const platform::Value&) override {}
    void networkBecameAvailable() override {}
    void networkBecameUnavailable() override {}
    std::shared_ptr<const platform::enrollment::EnrollmentConfiguration> configuration() const override {
        return configuration_;
    }
    platform::enrollment::EnrollmentDeviceFacts deviceFacts() override { return {}; }
    bool hasDeviceFacts() const override { return true; }
    void whenDeviceFactsKnown(std::function<void()> known) override { known(); }
    void whenConfigurationFetchEnded(std::function<void()> ended) override { ended(); }
    void askWhetherActivationRecordExists() override {}

private:
    std::shared_ptr<const platform::enrollment::EnrollmentConfiguration> configuration_;
};

// One answer of the skip-key manager, as the skip handler asks it for each
// kind with a skip key: 0 skipped by the configuration, 1 not skipped (no
// restriction), 2 a restriction key not forced, 3 a restriction forced to
// false (with its log line).
void BM_MDMSkipKeyManagerShouldSkipPane(benchmark::State& state) {
    const auto folder = std::filesystem::temp_directory_path() / "arvenel-bench-skipkeys";
    std::filesystem::create_directories(folder / "var/lib/arvenel/managed-preferences");
    platform::fs::writePropertyListFile(
        folder / "var/lib/arvenel/managed-preferences/corvane.applicationaccess.plist",
        platform::Value::dictionary({{"allowFingerprintModification", false}}));
    const auto previous = platform::fs::root();
    platform::fs::setRoot(folder);
    platform::log::Capture quiet;
    MDMSkipKeyManager manager{platform::enrollment::SkipKeyUtility(std::make_shared<InMemoryEnrollment>())};
    const PelwickSkipKey keys[] = {PelwickSkipKey::Appearance, PelwickSkipKey::Language, PelwickSkipKey::CorvaneID,
                                   PelwickSkipKey::Biometric};
    const PelwickSkipKey key = keys[state.range(0)];
    for (auto _ : state) benchmark::DoNotOptimize(manager.shouldSkipPane(key));
    state.SetItemsProcessed(state.iterations());
    platform::fs::setRoot(previous);
    std::filesystem::remove_all(folder);
}

}  // namespace

BENCHMARK(BM_MDMSkipKeyManagerShouldSkipPane)->DenseRange(0, 3);
BENCHMARK(BM_ForwardOverCatalogue_RealStatics)->UseRealTime();
BENCHMARK(BM_ForwardOverCatalogue_EveryItemAsked)->UseRealTime();
BENCHMARK(BM_ForwardOverCatalogue_EveryItemAsked_LogInMemory)->UseRealTime();
BENCHMARK(BM_SkipHandlerOverCatalogue);
