/*
 * Joins an enrollment script, a broadcaster and the delegates of a hosting pane into one state.
 * The script, given at construction or brought later through takeScript(), feeds the observable
 * properties and the broadcaster's delay; the broadcaster's request comes back through
 * nearbyDeviceAsked() and goes on to the transition delegate. mutex_ guards the script, its
 * waiters and the delegates, and is released before delegates or waiters are called. The template
 * view and started_ take no lock and belong to the main thread.
 */
#include "platform/proximityenrollment/ProximityEnrollmentManager.h"

#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/proximityenrollment/ProximityEnrollmentBroadcaster.h"
#include "platform/proximityenrollment/ProximityEnrollmentScriptClient.h"
#include "platform/proximityenrollment/ProximityEnrollmentSheetController.h"
#include "platform/ui/StackView.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/onboarding/OnboardingTemplateView.h"

#include <fmt/format.h>

namespace platform::proximityenrollment {

// The handler is set after construction because a weak pointer needs the finished shared_ptr. The
// manager owns its broadcaster, which keeps the handler, so a strong capture would form a cycle
// and neither would be freed.
std::shared_ptr<ProximityEnrollmentManager> ProximityEnrollmentManager::listening(
    std::shared_ptr<ProximityEnrollmentManager> manager) {
    std::weak_ptr<ProximityEnrollmentManager> weak = manager;
    manager->broadcaster_->setRequestHandler([weak] {
        if (auto self = weak.lock()) self->nearbyDeviceAsked();
    });
    return manager;
}

std::shared_ptr<ProximityEnrollmentManager> ProximityEnrollmentManager::make(
    std::shared_ptr<ProximityEnrollmentBroadcaster> broadcaster, std::shared_ptr<PowerOffPrimitives> powerOff,
    ProximityEnrollmentScript script) {
    // The final true marks the script as known: takeScript() then ignores a later one, and
    // whenScriptKnown() calls back at once.
    return listening(std::make_shared<ProximityEnrollmentManager>(Token{}, std::move(broadcaster), std::move(powerOff),
                                                                  std::move(script), true));
}

std::shared_ptr<ProximityEnrollmentManager> ProximityEnrollmentManager::makeWithSource(
    std::shared_ptr<PowerOffPrimitives> powerOff, std::shared_ptr<ProximityEnrollmentScriptSource> source,
    Duration bound) {
    // The defaults go in marked as not known, so that takeScript() still accepts a script and
    // whenScriptKnown() queues its callers until then.
    auto manager = listening(std::make_shared<ProximityEnrollmentManager>(
        Token{}, std::make_shared<ProximityEnrollmentBroadcaster>(), std::move(powerOff), ProximityEnrollmentScript{},
        false));
    manager->source_ = source;
    std::weak_ptr<ProximityEnrollmentManager> weak = manager;
    // The timer is set before the source is asked, so the reply handler has an expiry to cancel
    // even if the answer comes at once. Both paths end in takeScript(), where the first one wins;
    // the isScriptKnown() test here just spares a needless log line.
    auto expiry = DispatchQueue::global(QoS::Utility)->asyncAfter(bound, [weak, bound] {
        auto self = weak.lock();
        if (!self || self->isScriptKnown()) return;
        self->log_.write(log::Level::Error,
                         fmt::format("No nearby-device enrollment script came within {} s; keeping the defaults",
                                     std::chrono::duration_cast<std::chrono::seconds>(bound).count()));
        self->takeScript(ProximityEnrollmentScript{});
    });
    source->requestScript([weak, expiry](ProximityEnrollmentScript script) {
        expiry->cancel();
        if (auto self = weak.lock()) self->takeScript(std::move(script));
    });
    return manager;
}

std::shared_ptr<ProximityEnrollmentManager> ProximityEnrollmentManager::makeForMachine(
    std::shared_ptr<PowerOffPrimitives> powerOff) {
    return makeWithSource(std::move(powerOff), std::make_shared<ProximityEnrollmentScriptClient>());
}

// The broadcaster must not be null, as the body dereferences it. The script's delay replaces the
// one the broadcaster was made with, even when the script has none.
ProximityEnrollmentManager::ProximityEnrollmentManager(Token, std::shared_ptr<ProximityEnrollmentBroadcaster> broadcaster,
                                                       std::shared_ptr<PowerOffPrimitives> powerOff,
                                                       ProximityEnrollmentScript script, bool scriptKnown)
    : broadcaster_(std::move(broadcaster)),
      powerOff_(std::move(powerOff)),
      movesIntoEnrollment_(script.movesIntoEnrollment),
      script_(std::move(script)),
      scriptKnown_(scriptKnown) {
    publish(script_);
    broadcaster_->setRequestAfterSeconds(script_.requestAfterSeconds);
}

ProximityEnrollmentManager::~ProximityEnrollmentManager() = default;

void ProximityEnrollmentManager::setSecondPartyHost(std::weak_ptr<ProximityEnrollmentHost> host) {
    std::lock_guard lock(mutex_);
    host_ = std::move(host);
}

void ProximityEnrollmentManager::setViewControllerPresentationDelegate(
    std::weak_ptr<ProximityEnrollmentPresentationDelegate> delegate) {
    std::lock_guard lock(mutex_);
    presentationDelegate_ = std::move(delegate);
}

void ProximityEnrollmentManager::setTransitionDelegate(std::weak_ptr<ProximityEnrollmentTransitionDelegate> delegate) {
    std::lock_guard lock(mutex_);
    transitionDelegate_ = std::move(delegate);
}

void ProximityEnrollmentManager::publish(const ProximityEnrollmentScript& script) {
    isForwardNavigateItemHidden.set(script.forwardNavigateItemHidden);
    isBackwardNavigateItemHidden.set(script.backwardNavigateItemHidden);
    isLinkNavigateItemHidden.set(script.linkNavigateItemHidden);
    statusMessage.set(script.statusMessage);
    billboardBackgroundColor.set(script.billboardBackgroundColor);
}

// Runs on the thread that brings the script. The move flag is raised here but not lowered: a
// script without it leaves the flag as it stands.
void ProximityEnrollmentManager::takeScript(ProximityEnrollmentScript script) {
    std::vector<std::function<void()>> waiters;
    {
        std::lock_guard lock(mutex_);
        // The flag is tested and set under one lock, so when the source's reply and the expiry
        // race, the loser returns here with nothing changed.
        if (scriptKnown_) return;
        // Before the script counts as known: whoever then finds it known
        // (a caller of whenScriptKnown on another thread) gets the answer.
        if (script.movesIntoEnrollment) movesIntoEnrollment_ = true;
        scriptKnown_ = true;
        script_ = script;
        // Swapped out under the lock so that each waiter runs once. A waiter that calls
        // whenScriptKnown() again finds the script known and is called directly, without touching
        // the list being walked.
        waiters.swap(scriptWaiters_);
    }
    // The lock is released by now, since observers and waiters may call back into the manager. The
    // waiters come last, so they find the properties published and the delay handed to the
    // broadcaster.
    publish(script);
    broadcaster_->setRequestAfterSeconds(script.requestAfterSeconds);
    for (auto& known : waiters) known();
}

ProximityEnrollmentScript ProximityEnrollmentManager::script() const {
    std::lock_guard lock(mutex_);
    return script_;
}

bool ProximityEnrollmentManager::isScriptKnown() const {
    std::lock_guard lock(mutex_);
    return scriptKnown_;
}

void ProximityEnrollmentManager::whenScriptKnown(std::function<void()> known) {
    {
        std::lock_guard lock(mutex_);
        // The test and the push share one lock; otherwise takeScript() could swap the list out
        // between them and the callback would wait forever.
        if (!scriptKnown_) return scriptWaiters_.push_back(std::move(known));
    }
    known();
}

void ProximityEnrollmentManager::startBroadcasting() { broadcaster_->startBroadcasting(); }

void ProximityEnrollmentManager::nearbyDeviceAsked() {
    // exchange() lets one caller through while the flag is down. If the script had
    // movesIntoEnrollment set, the flag is already up, so a later request tells no delegate.
    if (movesIntoEnrollment_.exchange(true)) return;
    log_.write(log::Level::Default, "Moving into nearby-device enrollment");
    std::shared_ptr<ProximityEnrollmentTransitionDelegate> delegate;
    {
        std::lock_guard lock(mutex_);
        // Locking the weak pointer keeps the delegate alive through the call below, which is made
        // without mutex_ so that the delegate may use the setters.
        delegate = transitionDelegate_.lock();
    }
    if (delegate) delegate->proximityEnrollmentManagerRequestsTransition();
}

void ProximityEnrollmentManager::userCancelled() {
    movesIntoEnrollment_ = false;
    log_.write(log::Level::Default, "The person left nearby-device enrollment");
}

// MARK: - The screen

std::shared_ptr<ui::OnboardingTemplateView> ProximityEnrollmentManager::templateView() {
    assertMainThread("ProximityEnrollmentManager::templateView");
    // Built from the script held now and then kept: a script taken later changes the properties,
    // but not this view's texts or buttons.
    if (!templateView_) templateView_ = buildTemplateView();
    return templateView_;
}

std::shared_ptr<ui::OnboardingTemplateView> ProximityEnrollmentManager::buildTemplateView() {
    const auto script = this->script();
    auto screen = std::make_shared<ui::OnboardingTemplateView>(script.title, script.message);
    screen->setIconSymbol("laptopcomputer.and.iphone");
    auto buttons = std::make_shared<ui::StackView>(ui::Orientation::Horizontal);
    buttons->spacing.set(12);
    // The manager keeps the view whose buttons hold these handlers, so a strong capture would keep
    // both alive for good.
    std::weak_ptr<ProximityEnrollmentManager> weak = weak_from_this();
    auto addButton = [&](const char* title, const char* identifier, void (ProximityEnrollmentManager::*press)()) {
        // This handler outlives the method, so it captures by value; addButton itself is used only
        // here and may capture by reference.
        auto button = std::make_shared<ui::Button>(title, [weak, press](ui::Control&) {
            if (auto self = weak.lock()) ((*self).*press)();
        });
        button->accessibilityIdentifier.set(identifier);
        button->accessibilityLabel.set(title);
        buttons->addView(button, ui::StackGravity::Center);
    };
    if (script.offersShutDown) addButton("Shut Down", kShutDownButtonIdentifier, &ProximityEnrollmentManager::shutDown);
    if (script.offersRestart) addButton("Restart", kRestartButtonIdentifier, &ProximityEnrollmentManager::restart);
    screen->setContentView(buttons);
    return screen;
}

void ProximityEnrollmentManager::startTemplateViewIfNeeded() {
    assertMainThread("ProximityEnrollmentManager::startTemplateViewIfNeeded");
    if (started_) return;
    // Set first, because presentSheet() shows nothing while started_ is false. A start after a
    // stop begins again at sheet 0.
    started_ = true;
    presentSheet(0);
}

void ProximityEnrollmentManager::stopTemplateViewIfNeeded() {
    assertMainThread("ProximityEnrollmentManager::stopTemplateViewIfNeeded");
    // This withdraws no sheet already on screen. It ends the chain: a sheet's step to the next one
    // finds started_ false and returns.
    started_ = false;
}

// Shows one sheet and hands it the step to the next. With three sheets, index 0 gets a step to 1,
// index 1 a step to 2, and index 2 an empty function, since 2 + 1 < 3 fails. With no sheets, index
// 0 returns at once.
void ProximityEnrollmentManager::presentSheet(std::size_t index) {
    // A copy, so sheets[index] stays valid if another thread takes a script meanwhile.
    const auto sheets = script().sheets;
    if (!started_ || index >= sheets.size()) return;
    std::shared_ptr<ProximityEnrollmentPresentationDelegate> delegate;
    {
        std::lock_guard lock(mutex_);
        delegate = presentationDelegate_.lock();
    }
    if (!delegate) return;
    std::function<void()> next;
    if (index + 1 < sheets.size()) {
        std::weak_ptr<ProximityEnrollmentManager> weak = weak_from_this();
        next = [weak, index] {
            if (auto self = weak.lock()) self->presentSheet(index + 1);
        };
    }
    delegate->proximityEnrollmentManagerNeedsToDisplayViewController(
        std::make_shared<ProximityEnrollmentSheetController>(sheets[index], std::move(next)));
}

// MARK: - Power

void ProximityEnrollmentManager::shutDown() {
    log_.write(log::Level::Default, "Nearby-device enrollment shuts the computer down");
    // A manager lent no primitives logs the press and does nothing more; restart() behaves the
    // same way.
    if (powerOff_) powerOff_->shutDown();
}

void ProximityEnrollmentManager::restart() {
    log_.write(log::Level::Default, "Nearby-device enrollment restarts the computer");
    if (powerOff_) powerOff_->reboot();
}

}  // namespace platform::proximityenrollment
