/*
 * Lets a test drive the flow engine step by step and see what the engine asked of its items.
 * FlowWorld registers one descriptor per catalogue kind; the items these build answer from the
 * behaviour the test has set for their kind, while builds, questions, skips and completions are
 * recorded. FlowRun joins that registry to a state object made from fakes, and turns each
 * completion-handler operation into a call that waits for its handler. Its start() creates the
 * controller, so it comes before any operation. FlowTest resets process-wide state around each
 * test.
 */
#include "FlowTestSupport.h"

#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/RunLoop.h"

#include <gtest/gtest.h>

#include <thread>

namespace flowtest {

std::shared_ptr<PelwickViewController> makeViewController() {
    auto token = std::make_shared<int>(0);
    return std::shared_ptr<PelwickViewController>(token, reinterpret_cast<PelwickViewController*>(token.get()));
}

// Reads the world's behaviour on each call instead of copying it, so a change made by a test also
// reaches items already built. It holds the world by reference and must not be used after the
// world is gone.
class FixtureFlowItem : public HXFlowItem {
public:
    FixtureFlowItem(FlowWorld& world, HXFlowItemKind kind) : world_(world), kind_(kind) {}

    std::shared_ptr<PelwickViewController> viewController() override {
        if (!platform::RunLoop::isMainThread()) world_.journal().add("viewController off the main thread");
        // Kept for the item's lifetime, so asking again gives the same pointer.
        if (!viewController_) viewController_ = makeViewController();
        return viewController_;
    }
    bool allowsNavigatingBack() const override { return world_.behaviour(kind_).allowsNavigatingBack; }
    bool excludedFromBackHistory() const override { return world_.behaviour(kind_).excludedFromBackHistory; }
    void needsToRun(NeedsToRunReply reply) override {
        // Counted before the answer is looked up, so a question whose reply is kept counts too.
        ++world_.needsToRunAsked_[flowItemKindPosition(kind_)];
        const auto answer = world_.behaviour(kind_).needsToRun;
        if (answer) return reply(*answer);
        world_.pendingReplies_.hold(kind_, std::move(reply));
    }
    void flowItemCompleted(PelwickWindowControllerNavigationType type, CompletionReply reply) override {
        world_.journal().add(fmt::format("completed {}", kind_));
        const auto action = world_.behaviour(kind_).completionAction;
        if (action) return reply(*action);
        // With no action set, the base class decides and takes over the reply.
        HXFlowItem::flowItemCompleted(type, std::move(reply));
    }

private:
    FlowWorld& world_;
    HXFlowItemKind kind_;
    std::shared_ptr<PelwickViewController> viewController_;
};

FlowWorld::FlowWorld() : registry_(std::make_shared<HXFlowItemRegistry>()) {
    for (const auto& answers : fixture::catalogue()) {
        HXFlowItemDescriptor descriptor = fixture::descriptorOf(answers);
        const HXFlowItemKind kind = answers.kind;
        // The kind is captured by value because the lambda outlives the loop, and the world by
        // pointer, so the registry may be used only while the world lives. FlowRun declares its
        // world first, which destroys it last of its members.
        descriptor.make = [this, kind](const std::shared_ptr<SetupStateManager>&) -> std::shared_ptr<HXFlowItem> {
            // A refused build is not counted: buildCount covers only items really made.
            if (!behaviour(kind).buildable) return nullptr;
            ++builds_[flowItemKindPosition(kind)];
            return std::make_shared<FixtureFlowItem>(*this, kind);
        };
        // Every kind records its notice, so a test sees each kind passed over.
        descriptor.flowItemSkipped = [this, kind](FlowItemSkipReason reason, SetupStateManager&) {
            std::lock_guard lock(mutex_);
            skipped_.push_back(fmt::format("{}:{}", kind, reason));
        };
        registry_->registerDescriptor(std::move(descriptor));
    }
}

// Also overwrites kinds set to keep their reply, but does not answer replies already kept.
void FlowWorld::setAllNeedToRun(bool needsToRun) {
    for (auto& b : behaviours_) b.needsToRun = needsToRun;
}

std::size_t FlowWorld::totalBuilds() const {
    std::size_t total = 0;
    for (const auto& count : builds_) total += count.load();
    return total;
}

std::vector<std::string> FlowWorld::skippedNotices() const {
    std::lock_guard lock(const_cast<std::mutex&>(mutex_));
    return skipped_;
}

// The answer arrives from a new thread, so the engine meets a late reply off the main thread. When
// no reply was kept, the assertion returns before the thread starts and nothing is called.
void FlowWorld::answerPendingNeedsToRun(HXFlowItemKind kind, bool needsToRun) {
    auto reply = pendingReplies_.take(kind);
    ASSERT_TRUE(reply) << "no kept reply for " << rawValue(kind);
    std::thread([reply, needsToRun] { reply(needsToRun); }).detach();
}

bool FlowWorld::hasPendingNeedsToRun(HXFlowItemKind kind) { return pendingReplies_.has(kind); }

// Off the main thread a different text is recorded, so one journal comparison checks both order
// and thread.
void FakeFinishedDelegate::prepareToExit() {
    journal_.add(platform::RunLoop::isMainThread() ? "prepareToExit" : "prepareToExit off the main thread");
}

void FakeFinishedDelegate::readyToExit() {
    journal_.add(platform::RunLoop::isMainThread() ? "readyToExit" : "readyToExit off the main thread");
}

FlowRun::FlowRun() {
    // The exit sequence's order, in the world's journal.
    prelogin->observer = [&journal = world.journal()](const std::string& call) {
        if (call == "runPreloginTasksWithCompletion") journal.add("prelogin tasks");
    };
    appDelegate.observer = [&journal = world.journal()](const std::string& call) {
        if (call == "performPreterminationTasksWithCompletion") journal.add("pretermination tasks");
    };
}

// The fakes and flags are read here; replacing a pointer or changing a flag afterwards does not
// affect the state object already created.
void FlowRun::start(HXPrimaryType primary, HXSecondaryType secondary) {
    testing_support::FakeNeighbours neighbours;
    neighbours.skipKeys = skipKeys;
    neighbours.analytics = analytics;
    if (withPrelogin) neighbours.prelogin = prelogin;
    neighbours.expressSetup = express;
    neighbours.cloudConfiguration = cloudConfiguration;
    state = SetupStateManager::create(primary, secondary, 501, neighbours.factories(),
                                      withAppDelegate ? &appDelegate : nullptr);
    // Hands over the express manager only if the state object does not hold one after creation.
    if (express && !state->expressSetupManager()) state->setExpressSetupManager(express);
    controller = HXFlowController::create(primary, secondary, "", 501, state, {world.registry()});
    controller->setDrummetFinishedDelegate(finished);
}

namespace {

// Shared between a waiting operation and its handler, which may run on different threads, hence
// the mutex. Both hold it by shared_ptr, so a handler that comes after the wait has given up still
// writes to live memory.
template <typename T>
struct Answer {
    std::mutex mutex;
    bool done = false;
    T value{};
};

}  // namespace

void FlowRun::prepare() {
    auto answer = std::make_shared<Answer<bool>>();
    controller->prepareFirstFlowItemWithCompletionHandler([this, answer] {
        if (platform::RunLoop::isMainThread()) handlerRanOnMainThread = true;
        std::lock_guard lock(answer->mutex);
        answer->done = true;
    });
    ASSERT_TRUE(pumpUntil([answer] {
        std::lock_guard lock(answer->mutex);
        return answer->done;
    }));
}

// These functions return a value, so they use EXPECT_TRUE: gtest's ASSERT macros work only in
// functions returning void. If the handler never comes, the test fails and the pane is null, the
// same value that ends walkToEnd. The main-thread flag is only ever set here, so it covers all
// operations since the run was made, not just the last.
#define FLOW_RUN_PANE_OPERATION(name, operation)                                                 \
    std::shared_ptr<PelwickViewController> FlowRun::name() {                                     \
        auto answer = std::make_shared<Answer<std::shared_ptr<PelwickViewController>>>();        \
        controller->operation([this, answer](std::shared_ptr<PelwickViewController> pane) {      \
            if (platform::RunLoop::isMainThread()) handlerRanOnMainThread = true;                \
            std::lock_guard lock(answer->mutex);                                                 \
            EXPECT_FALSE(answer->done) << "handler called twice";                                \
            answer->done = true;                                                                 \
            answer->value = std::move(pane);                                                     \
        });                                                                                      \
        EXPECT_TRUE(pumpUntil([answer] {                                                         \
            std::lock_guard lock(answer->mutex);                                                 \
            return answer->done;                                                                 \
        }));                                                                                     \
        std::lock_guard lock(answer->mutex);                                                     \
        return answer->value;                                                                    \
    }

FLOW_RUN_PANE_OPERATION(firstPane, firstFlowItemViewControllerWithCompletionHandler)
FLOW_RUN_PANE_OPERATION(forward, navigateForwardsWithCompletionHandler)
FLOW_RUN_PANE_OPERATION(back, navigateBackwardsWithCompletionHandler)
#undef FLOW_RUN_PANE_OPERATION

PelwickWindowControllerFlowCompletionAction FlowRun::complete(PelwickWindowControllerNavigationType type) {
    // If the wait fails, the returned action is merely the value-initialised enum and says nothing
    // about the flow.
    auto answer = std::make_shared<Answer<PelwickWindowControllerFlowCompletionAction>>();
    controller->flowItemCompletedWithNavigationType(type, [this, answer](auto action) {
        if (platform::RunLoop::isMainThread()) handlerRanOnMainThread = true;
        std::lock_guard lock(answer->mutex);
        EXPECT_FALSE(answer->done) << "handler called twice";
        answer->done = true;
        answer->value = action;
    });
    EXPECT_TRUE(pumpUntil([answer] {
        std::lock_guard lock(answer->mutex);
        return answer->done;
    }));
    std::lock_guard lock(answer->mutex);
    return answer->value;
}

void FlowRun::terminate() {
    auto answer = std::make_shared<Answer<bool>>();
    controller->performDrummetTerminationTasksWithCompletionHandler([answer] {
        std::lock_guard lock(answer->mutex);
        answer->done = true;
    });
    ASSERT_TRUE(pumpUntil([answer] {
        std::lock_guard lock(answer->mutex);
        return answer->done;
    }));
}

// Asks the item directly, without navigating. Called off the main thread, it leaves an entry in
// the journal.
std::shared_ptr<PelwickViewController> FlowRun::paneOf(HXFlowItemKind kind) {
    auto item = controller->flowItem(kind);
    return item ? item->viewController() : nullptr;
}

// A null pane ends the walk, and a null first pane gives an empty list. current() is dereferenced
// after each pane, so it must hold a kind whenever a pane was given. A failed assertion in
// prepare() leaves only prepare(), and the walk goes on.
std::vector<HXFlowItemKind> FlowRun::walkToEnd() {
    std::vector<HXFlowItemKind> shown;
    prepare();
    if (!firstPane()) return shown;
    shown.push_back(*current());
    while (forward()) shown.push_back(*current());
    return shown;
}

}  // namespace flowtest

#include "flow/state/HXMarkerFiles.h"
#include "flow/state/HXPerUserState.h"
#include "platform/foundation/PropertyList.h"
#include "platform/prefs/Preferences.h"

namespace flowtest {

// Preferences, per-user state and marker caches belong to the process, so values from an earlier
// test could otherwise carry over. The home is set after the preferences reset, so that the reset
// cannot undo it.
FlowTest::FlowTest() {
    platform::RunLoop::main();
    platform::Preferences::resetProcessState();
    platform::Preferences::setCurrentUserHome("/home/tester");
    HXPerUserState::resetCurrentPerUserStateForTesting();
    HXResetMarkerCachesForTesting();
}

// The body runs before the members are destroyed, so the root and the log capture still exist
// while the queue drains. Locals of the test body, such as a FlowRun, are already gone by then.
FlowTest::~FlowTest() {
    // Work the flow left on the main queue runs before the root goes away.
    platform::RunLoop::main().runUntilIdle();
    platform::Preferences::resetProcessState();
    HXPerUserState::resetCurrentPerUserStateForTesting();
}

void FlowTest::makeInternalBuild() {
    root.write("/etc/arvenel/build.plist",
               platform::plist::serialize(platform::Value::dictionary({{"InternalContent", true}})));
}

}  // namespace flowtest
