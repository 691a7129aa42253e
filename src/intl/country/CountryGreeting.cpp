/*
 * Times and plays the spoken introduction, and decides from its outcome when the pane may advance
 * by itself. A queued timer fires on the main queue and tries to play the sound; if it plays, the
 * end of the sound starts the auto-advance, otherwise the timer's handler starts it with the
 * longer delay. Opening the tutorial ends both timer and sound. It needs the bundle that
 * greetingHint loads, so a hint must have been asked for first.
 */
#include "intl/country/CountryGreeting.h"

#include "app/panes/HXLogManager.h"
#include "app/panes/PelwickStrings.h"
#include "platform/accessibility/ScreenReader.h"
#include "platform/accessibility/ScreenReaderTutorial.h"
#include "platform/accessibility/Sound.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/Timer.h"

#include <chrono>

namespace accessibility = platform::accessibility;

CountryGreeting::CountryGreeting(Hooks hooks) : hooks_(std::move(hooks)) {}

CountryGreeting::~CountryGreeting() {
    cancelGreetingTimer();
    dropGreetingSound();
}

// Gives nothing when the screen reader lacks the locale or the tutorial bundle cannot be loaded. A
// loaded bundle is kept for openTutorial; a failed load is tried again on the next call.
std::optional<std::string> CountryGreeting::greetingHint(const std::string& locale) {
    if (!accessibility::ScreenReader::supportsLocale(locale)) return std::nullopt;
    if (!nxTrainingBundle_) nxTrainingBundle_ = accessibility::ScreenReader::loadTutorialBundle();
    if (!nxTrainingBundle_) return std::nullopt;
    const bool glimber = hooks_.glimberAccessible && hooks_.glimberAccessible();
    return PelwickStrings::localized("COUNTRY_NX_TRAINING_GREET") +
           PelwickStrings::localized(glimber ? "COUNTRY_ACCESSIBILITY_OPTIONS_GREET_GLIMBER"
                                             : "COUNTRY_ACCESSIBILITY_OPTIONS_GREET");
}

// Replaces any greeting already queued, so at most one timer is pending. When the screen reader
// was in use earlier, a requested 20 s becomes 0, yet the greeting still goes through the main
// queue rather than running inside this call.
void CountryGreeting::queueGreetingWithPreferredDelay(int seconds) {
    cancelGreetingTimer();
    int delay = seconds;
    if (hooks_.screenReaderWasInUse && hooks_.screenReaderWasInUse()) {
        HXLOG_AT("-[CountryController _queueGreetingWithPreferredDelay:]",
                 "Triggering early narrex due to LanguageChooser cookie value");
        delay = 0;
    }
    std::weak_ptr<CountryGreeting> weak = weak_from_this();
    nxGreetingTimer_ = platform::DispatchQueue::main()->asyncAfter(std::chrono::seconds(delay), [weak] {
        if (auto self = weak.lock()) self->greetingTimerFired();
    });
}

void CountryGreeting::cancelGreetingTimer() {
    // The member is emptied before the cancel, so a repeated call finds nothing to do.
    if (auto timer = std::exchange(nxGreetingTimer_, nullptr)) timer->cancel();
}

void CountryGreeting::stopGreetingSound() {
    if (nxGreeting_) nxGreeting_->stop();
}

void CountryGreeting::dropGreetingSound() {
    stopGreetingSound();
    nxGreeting_.reset();
}

bool CountryGreeting::greetingQueued() const { return nxGreetingTimer_ && !nxGreetingTimer_->isCancelled(); }

bool CountryGreeting::greetingPlaying() const { return nxGreeting_ && nxGreeting_->isPlaying(); }

void CountryGreeting::greetingTimerFired() {
    nxGreetingTimer_.reset();  // it fires once
    // The introduction is not played over a running screen reader, nor once a tutorial object
    // exists; in both cases the auto-advance starts directly.
    const bool mayGreet = !accessibility::ScreenReader::isRunning() && !nxTrainingObject_;
    // Once the introduction plays, the auto-advance waits for its end.
    if (mayGreet && playGreeting()) return;
    startAutoAdvance(kAutoAdvanceWhenGreetingDidNotPlay);
}

bool CountryGreeting::playGreeting() {
    const char* const where = "-[CountryController _queueGreetingWithPreferredDelay:]_block_invoke";
    const auto path = accessibility::ScreenReader::introductionPath();
    if (!path) {
        HXLOG_AT(where, "Country: No Narrex greeting found.");
        return false;
    }
    // The sound is loaded once and reused by later greetings, until dropGreetingSound releases it.
    if (!nxGreeting_) {
        nxGreeting_ = accessibility::Sound::fromFile(*path);
        if (!nxGreeting_) {
            HXLOGF_AT(where, "Country: Failed to Narrex greeting {}", path->string());
            return false;
        }
    }
    // The sound is owned by this object, so a strong capture in its handler would form a cycle and
    // neither would be freed.
    std::weak_ptr<CountryGreeting> weak = weak_from_this();
    nxGreeting_->setDidFinishPlaying([weak] {
        if (auto self = weak.lock()) self->startAutoAdvance(kAutoAdvanceAfterGreeting);
    });
    // A false here sends greetingTimerFired to the same fallback as a missing file.
    return nxGreeting_->play();
}

bool CountryGreeting::openTutorial(platform::ui::Window* window) {
    if (!nxTrainingBundle_) return false;
    // Timer and sound end before the tutorial starts, so the introduction cannot talk over it.
    cancelGreetingTimer();
    stopGreetingSound();
    // The tutorial object is made once and started again on later openings.
    if (!nxTrainingObject_) nxTrainingObject_ = nxTrainingBundle_->makePrincipalObject();
    nxTrainingObject_->startTutorialInWindow(window);
    return true;
}

void CountryGreeting::startAutoAdvance(int seconds) const {
    if (hooks_.startAutoAdvance) hooks_.startAutoAdvance(seconds);
}
