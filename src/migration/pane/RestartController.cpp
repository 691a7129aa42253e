/*
 * Runs the restart page's countdown and hands the restart to the hub. The first call of view()
 * builds the labels, prepares the hub for the restart and queues viewDidAppear, which fixes a
 * deadline and starts a repeating timer. Each tick rewrites the countdown line or, once the
 * deadline has passed, calls restartNow. That method can also be called from outside, and
 * restarting_ lets only the first call through to the hub.
 */
#include "migration/pane/RestartController.h"

#include "app/panes/HXLogManager.h"
#include "app/panes/PelwickStrings.h"
#include "flow/neighbours/HXAnalyticsManagerProtocol.h"
#include "migration/hub/WelcomeController.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/Timer.h"
#include "platform/ui/StackView.h"
#include "platform/ui/controls/TextField.h"

#include <fmt/format.h>

namespace {

// The format's one placeholder ("%@") filled with the seconds left.
std::string countdownLine(const char* key, long seconds) {
    std::string text = PelwickStrings::localized(key);
    // Two characters are replaced, the length of the placeholder. A text without it comes back
    // unchanged.
    if (auto at = text.find("%@"); at != std::string::npos) text.replace(at, 2, fmt::format("{}", seconds));
    return text;
}

}  // namespace

std::shared_ptr<MigrationPaneController> RestartController::make(const MigrationPaneCreation& creation) {
    // A parent of another type casts to null; the page can still be built, but it then has no hub
    // to act on.
    return std::make_shared<RestartController>(std::dynamic_pointer_cast<WelcomeController>(creation.parent));
}

RestartController::RestartController(std::weak_ptr<WelcomeController> parentController)
    : parentController_(std::move(parentController)) {}

RestartController::~RestartController() {
    if (restartTimer_) restartTimer_->invalidate();
}

bool RestartController::implements(MigrationPaneOperation operation) const {
    return operation == MigrationPaneOperation::RestartNow;
}

std::string RestartController::countdownText() const {
    return countdownLabel_ ? countdownLabel_->stringValue.get() : std::string();
}

std::string RestartController::postRestartText() const {
    return postRestartLabel_ ? postRestartLabel_->stringValue.get() : std::string();
}

// Later calls return the same view and do not repeat the appearance steps.
std::shared_ptr<platform::ui::View> RestartController::view() {
    if (view_) return view_;
    view_ = std::make_shared<platform::ui::StackView>();
    countdownLabel_ = platform::ui::TextField::label("");
    countdownLabel_->accessibilityIdentifier.set(kCountdownIdentifier);
    postRestartLabel_ = platform::ui::TextField::label("");
    postRestartLabel_->accessibilityIdentifier.set(kPostRestartIdentifier);
    view_->addArrangedSubview(postRestartLabel_);
    view_->addArrangedSubview(countdownLabel_);
    // Must follow the creation of the labels, because it writes to postRestartLabel_ without a
    // check.
    viewWillAppear();
    std::weak_ptr<RestartController> weak = weak_from_this();
    platform::DispatchQueue::main()->async([weak] {
        if (auto self = weak.lock()) self->viewDidAppear();
    });
    return view_;
}

void RestartController::viewWillAppear() {
    auto hub = parentController_.lock();
    if (!hub) return;
    // The process ends with the restart: what analytics queued goes now.
    if (auto analytics = hub->analyticsManager()) analytics->sendMessages();
    hub->writeCookiesBeforeRestarting();
    postRestartLabel_->stringValue.set(PelwickStrings::localized(
        hub->isOriginatingAppPelwick() ? "MIGRATION_RESTART_SETUP_CONTINUES" : "MIGRATION_RESTART_COMPLETE"));
}

void RestartController::viewDidAppear() {
    if (auto hub = parentController_.lock()) hub->updateWindowIdentifierWithPaneID(MigrationPaneRestart);
    // This runs from the queue, so restartNow may have come first; a countdown must not start
    // after it, nor a second one beside the first.
    if (restarting_ || restartTimer_) return;
    deadline_ = platform::Clock::current().now() + kCountdown;
    std::weak_ptr<RestartController> weak = weak_from_this();
    restartTimer_ = platform::Timer::schedule(kTick, true, [weak](platform::Timer&) {
        if (auto self = weak.lock()) self->restartConfirmationTimerDidFire();
    });
}

void RestartController::restartConfirmationTimerDidFire() {
    using Seconds = std::chrono::duration<double>;
    // The time left comes from the deadline, not from counting ticks, so late ticks do not
    // lengthen the countdown.
    const double left = std::chrono::duration_cast<Seconds>(deadline_ - platform::Clock::current().now()).count();
    if (left <= 0) {
        restartNow();
        return;
    }
    // The seconds are cut, not rounded: 29.5 left shows 29 and 2.0 shows 2 with the first text,
    // while 1.9 shows 1 and 0.5 shows 0 with the second.
    const char* key = left >= 2.0 ? "RESTART_COUNTDOWN_MORE_THAN_ONE_SECOND" : "RESTART_COUNTDOWN_ONE_SECOND_OR_LESS";
    countdownLabel_->stringValue.set(countdownLine(key, static_cast<long>(left)));
}

void RestartController::restartNow() {
    // Stopped before anything else, so no further tick comes in while the hub prepares.
    if (restartTimer_) {
        restartTimer_->invalidate();
        restartTimer_.reset();
    }
    if (restarting_) return;
    // Set before the hub is called, so a second request made during the preparation returns above.
    restarting_ = true;
    auto hub = parentController_.lock();
    if (hub) hub->enableRightButton(false);
    if (countdownLabel_) countdownLabel_->stringValue.set(PelwickStrings::localized("RESTARTING_NOW"));
    if (hub) hub->prepAndRestart();
}
