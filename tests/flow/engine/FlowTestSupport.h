#pragma once
// A small world for driving the flow engine in tests: the real catalogue with
// the fixture descriptors, items whose answers a test sets per kind, fake
// neighbours that record what they were asked, and a journal of events in
// the order they happened.

#include "FlowItemKinds.h"
#include "support/FakeNeighbours.h"
#include "support/FixtureCatalogue.h"
#include "support/fakes/FakeAnalyticsManager.h"
#include "support/fakes/FakeAppDelegate.h"
#include "support/fakes/FakeExpressSetupManager.h"
#include "support/fakes/FakeMDMSkipKeyManager.h"
#include "support/fakes/FakePreloginTasksManager.h"
#include "flow/engine/DrummetFinishedDelegate.h"
#include "flow/engine/HXFlowController.h"
#include "flow/engine/HXFlowItemRegistry.h"
#include "flow/state/SetupStateManager.h"
#include "support/HeldReplies.h"
#include "support/Journal.h"
#include "support/RunLoopPump.h"

#include <array>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace flowtest {

using testing_support::Journal;
using testing_support::pumpUntil;

// A pane stand-in: a distinct, never-dereferenced pointer per item.
std::shared_ptr<PelwickViewController> makeViewController();

// What a fixture item answers; a test changes it per kind at any time.
struct ItemBehaviour {
    bool buildable = true;
    // Nothing: the item keeps the reply and answers when the test says so.
    std::optional<bool> needsToRun = true;
    bool allowsNavigatingBack = true;
    bool excludedFromBackHistory = false;
    std::optional<PelwickWindowControllerFlowCompletionAction> completionAction;  // nothing: the contract's default
};

class FixtureFlowItem;

class FlowWorld {
public:
    FlowWorld();

    ItemBehaviour& behaviour(HXFlowItemKind kind) { return behaviours_[flowItemKindPosition(kind)]; }
    // Every kind needs to run, or none does.
    void setAllNeedToRun(bool needsToRun);

    std::shared_ptr<const HXFlowItemRegistry> registry() const { return registry_; }
    Journal& journal() { return journal_; }
    std::size_t buildCount(HXFlowItemKind kind) const { return builds_[flowItemKindPosition(kind)].load(); }
    std::size_t totalBuilds() const;
    std::size_t needsToRunCount(HXFlowItemKind kind) const { return needsToRunAsked_[flowItemKindPosition(kind)].load(); }
    // Skipped notices as "Kind:reason".
    std::vector<std::string> skippedNotices() const;
    // Answers a kept needsToRun reply.
    void answerPendingNeedsToRun(HXFlowItemKind kind, bool needsToRun);
    bool hasPendingNeedsToRun(HXFlowItemKind kind);

private:
    friend class FixtureFlowItem;
    std::shared_ptr<HXFlowItemRegistry> registry_;
    std::array<ItemBehaviour, kHXFlowItemKindCount> behaviours_;
    std::array<std::atomic<std::size_t>, kHXFlowItemKindCount> builds_{};
    std::array<std::atomic<std::size_t>, kHXFlowItemKindCount> needsToRunAsked_{};
    std::mutex mutex_;
    std::vector<std::string> skipped_;
    testing_support::HeldReplies<HXFlowItemKind, std::function<void(bool)>> pendingReplies_;
    Journal journal_;
};

using FakeAnalytics = fakes::FakeAnalyticsManager;
using FakeSkipKeyManager = fakes::FakeMDMSkipKeyManager;
using FakeExpressSetupManager = fakes::FakeExpressSetupManager;
// Adds "prelogin tasks" to the journal when the tasks before the first login run.
using FakePreloginTasks = fakes::FakePreloginTasksManager;
// Adds "pretermination tasks" to the journal when the delegate's termination tasks run.
using FakeAppDelegate = fakes::FakeAppDelegate;

class FakeFinishedDelegate : public DrummetFinishedDelegate {
public:
    explicit FakeFinishedDelegate(Journal& journal) : journal_(journal) {}
    void prepareToExit() override;
    void readyToExit() override;

private:
    Journal& journal_;
};

// One run: the state object with the fakes, and the flow controller over the
// fixture catalogue. Made in two steps so a test can set the fakes first.
struct FlowRun {
    FlowRun();

    FlowWorld world;
    std::shared_ptr<FakeSkipKeyManager> skipKeys = std::make_shared<FakeSkipKeyManager>();
    std::shared_ptr<FakeExpressSetupManager> express;  // none unless a test makes one
    std::shared_ptr<fakes::FakeCloudConfigurationManager> cloudConfiguration;  // none unless a test makes one
    std::shared_ptr<FakePreloginTasks> prelogin = std::make_shared<FakePreloginTasks>();
    std::shared_ptr<FakeAnalytics> analytics = std::make_shared<FakeAnalytics>();
    FakeAppDelegate appDelegate;
    std::shared_ptr<FakeFinishedDelegate> finished = std::make_shared<FakeFinishedDelegate>(world.journal());
    bool withAppDelegate = true;
    bool withPrelogin = true;
    std::shared_ptr<SetupStateManager> state;
    std::shared_ptr<HXFlowController> controller;

    void start(HXPrimaryType primary, HXSecondaryType secondary);

    // The synchronous forms of the completion-handler operations: each waits
    // for its handler and records on which thread it ran.
    void prepare();
    std::shared_ptr<PelwickViewController> firstPane();
    std::shared_ptr<PelwickViewController> forward();
    std::shared_ptr<PelwickViewController> back();
    PelwickWindowControllerFlowCompletionAction complete(
        PelwickWindowControllerNavigationType type = PelwickWindowControllerNavigationType::Next);
    void terminate();

    std::optional<HXFlowItemKind> current() const { return controller->currentFlowItemKind(); }
    // The pane the item of `kind` gives (built if needed).
    std::shared_ptr<PelwickViewController> paneOf(HXFlowItemKind kind);
    // Walks forward until the flow ends; the kinds shown, the first included.
    std::vector<HXFlowItemKind> walkToEnd();

    std::atomic<bool> handlerRanOnMainThread{false};
};

}  // namespace flowtest

#include "platform/log/Log.h"
#include "support/LogChecks.h"
#include "support/TempRoot.h"

#include <gtest/gtest.h>

namespace flowtest {

// A fresh machine root, fresh process state and a log capture per test.
class FlowTest : public ::testing::Test {
protected:
    FlowTest();
    ~FlowTest() override;

    // Makes the root an internal build for the program.
    void makeInternalBuild();
    // Whether an ordinary line with exactly this text was logged.
    bool logged(const std::string& text) const { return testing_support::logged(capture, text); }
    // Whether a fault line ending with this text was logged.
    bool loggedFault(const std::string& text) const { return testing_support::loggedFault(capture, text); }
    std::size_t loggedCount(const std::string& text) const { return testing_support::loggedCount(capture, text); }

    testing_support::TempRoot root;
    platform::log::Capture capture;
};

}  // namespace flowtest
