/*
 * Launches a delegate over the fake platform with a flow whose single item is asked whether it
 * needs to run and never answers, so the run stays at that question while a test works. The item
 * hands its reply to a shared holder, which the fixture closes before it lets the delegate go.
 * Each launch takes the fixture's current fakes, so a test sets them up first and launches
 * afterwards.
 */
#include "LaunchTestSupport.h"

#include "flow/engine/HXFlowItem.h"
#include "flow/engine/HXFlowItemDescriptor.h"
#include "flow/state/HXPerUserState.h"
#include "platform/ui/Application.h"

#include <algorithm>

// --- PendingFirstItem

void PendingFirstItem::keep(std::function<void(bool)> reply) {
    asked_.store(true);
    // A reply that comes after close() is not stored; it is dropped unanswered when this call
    // ends.
    std::lock_guard lock(mutex_);
    if (!closed_) reply_ = std::move(reply);
}

void PendingFirstItem::close() {
    // Declared before the lock, so it is destroyed after the mutex is released: whatever the
    // reply's destruction sets off runs without the lock held and may call back into this object.
    std::function<void(bool)> dropped;
    std::lock_guard lock(mutex_);
    closed_ = true;
    dropped = std::move(reply_);
}

namespace {

class PendingItem : public HXFlowItem {
public:
    explicit PendingItem(std::shared_ptr<PendingFirstItem> pending) : pending_(std::move(pending)) {}
    std::shared_ptr<PelwickViewController> viewController() override { return nullptr; }
    void needsToRun(NeedsToRunReply reply) override { pending_->keep(std::move(reply)); }

private:
    std::shared_ptr<PendingFirstItem> pending_;
};

}  // namespace

std::shared_ptr<const HXFlowItemRegistry> pendingRegistry(const std::shared_ptr<PendingFirstItem>& pending) {
    auto registry = std::make_shared<HXFlowItemRegistry>();
    HXFlowItemDescriptor descriptor;
    descriptor.kind = HXFlowItemKind::FirstLoginOptimization;
    descriptor.supportedPrimaryTypes = {HXPrimaryType::Pelwick, HXPrimaryType::MiniDrummet,
                                        HXPrimaryType::MigrationDrummet};
    // Values 0 to 10 inclusive, eleven secondary types, so that the item is offered whichever of
    // them a test launches with.
    for (std::uint64_t s = 0; s <= 10; ++s) descriptor.supportedSecondaryTypes.push_back(static_cast<HXSecondaryType>(s));
    descriptor.make = [pending](const std::shared_ptr<SetupStateManager>&) {
        return std::make_shared<PendingItem>(pending);
    };
    registry->registerDescriptor(std::move(descriptor));
    return registry;
}

// --- FakeLaunchPreferences

// --- LaunchTest

LaunchTest::LaunchTest() { HXPerUserState::resetCurrentPerUserStateForTesting(); }

LaunchTest::~LaunchTest() {
    // The flow looks for its first item on a queue of its own: let that
    // search reach the item before the test's machine goes away under it.
    if (delegate) {
        // Asked, or the run found no first item and went to its end.
        pumpUntil([this] { return pending->asked() || logged("Drummet is ready to exit"); });
    }
    // Dropping the reply comes before the delegate is released, and the run loop is then drained
    // so that work still queued runs while the fakes exist.
    pending->close();
    if (delegate) driver.app().setDelegate(nullptr);
    delegate.reset();
    driver.runUntilIdle();
    HXPerUserState::resetCurrentPerUserStateForTesting();
}

PelwickAppDelegate::Platform LaunchTest::launchPlatform() {
    auto p = fake->platform();
    p.flowItemRegistry = pendingRegistry(pending);
    // The factories capture the shared pointers as they are now; after startOver() a platform
    // built earlier would still hand out the old objects.
    p.factories.launchPreferencesHandler = [prefs = launchPreferences] { return prefs; };
    p.factories.legalAndRegulatoryManager = [legal = legal](std::shared_ptr<CountryManagerProtocol>, HXPerUserState&) {
        return legal;
    };
    return p;
}

std::shared_ptr<PelwickAppDelegate> LaunchTest::launch() { return launch(launchPlatform()); }

std::shared_ptr<PelwickAppDelegate> LaunchTest::launch(PelwickAppDelegate::Platform platform) {
    delegate = PelwickAppDelegate::create(std::move(platform));
    // On refusal the application gets no delegate and launching is not finished.
    if (!delegate) return nullptr;
    driver.app().setDelegate(delegate);
    driver.app().finishLaunching();
    return delegate;
}

void LaunchTest::asSetupUser(std::uint64_t primaryType, std::uint64_t secondaryType, std::uint32_t targetUID) {
    fake->uid = PelwickAppDelegate::kSetupUserUID;
    fake->daemon->drummetUser.success = true;
    fake->daemon->drummetUser.primaryType = primaryType;
    fake->daemon->drummetUser.secondaryType = secondaryType;
    fake->daemon->drummetUser.targetUID = targetUID;
}

void LaunchTest::asDebugRun(std::vector<std::string> arguments) {
    makeInternalBuild();
    fake->uid = 0;
    fake->arguments = std::move(arguments);
}

void LaunchTest::startOver() {
    pending->close();
    pending = std::make_shared<PendingFirstItem>();
    driver.app().setDelegate(nullptr);
    delegate.reset();
    driver.runUntilIdle();
    HXPerUserState::resetCurrentPerUserStateForTesting();
    fake = FakeDelegatePlatform::make();
    launchPreferences = std::make_shared<FakeLaunchPreferences>();
    legal = std::make_shared<FakeLegalManager>();
    // Cleared last, so lines logged while the old run was torn down cannot satisfy the next run's
    // checks.
    capture.clear();
}

bool LaunchTest::loggedInOrder(const std::vector<std::string>& texts) const {
    const auto lines = logLines();
    auto from = lines.begin();
    for (const auto& text : texts) {
        from = std::find(from, lines.end(), text);
        if (from == lines.end()) return false;
        // Steps past the match, so a text listed twice needs two lines: with one line "A", {"A",
        // "A"} gives false. Other lines may lie between matches, but each text must equal a whole
        // line.
        ++from;
    }
    return true;
}
