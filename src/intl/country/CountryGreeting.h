#pragma once
// The country pane's spoken greeting for a person who may need the screen
// reader: the hint shown on the shield windows, the greeting queued after a
// delay, the spoken introduction it plays, and the screen-reader tutorial
// that Escape opens. What happens when no greeting plays (the unattended
// auto-advance) is the pane's: the greeting tells it through
// `startAutoAdvance` with the delay to use.
//
// The screen reader, its tutorial and the introduction's sound are platform
// stand-ins (platform/accessibility). The greeting timer is a delayed call on
// the main queue, cancelled whenever a new greeting is queued and when the
// greeting is dropped or destroyed; the sound's callback holds the greeting
// weakly, so nothing fires for a greeting that is gone. Main thread only.

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace platform {
class DelayedCall;
}
namespace platform::accessibility {
class ScreenReaderTutorial;
class ScreenReaderTutorialBundle;
class Sound;
}  // namespace platform::accessibility
namespace platform::ui {
class Window;
}

class CountryGreeting : public std::enable_shared_from_this<CountryGreeting> {
public:
    // The delays of the greeting and of the auto-advance that follows it, in seconds.
    static constexpr int kGreetingDelay = 20;
    static constexpr int kGreetingAfterWake = 15;
    static constexpr int kAutoAdvanceWithoutGreeting = 60;
    static constexpr int kAutoAdvanceWhenGreetingDidNotPlay = 40;
    static constexpr int kAutoAdvanceAfterGreeting = 10;

    struct Hooks {
        // Starts the auto-advance after that many seconds.
        std::function<void(int)> startAutoAdvance;
        // The screen reader was in use in the language chooser.
        std::function<bool()> screenReaderWasInUse;
        // The fingerprint sensor can be reached (the accessibility options
        // are then also offered through it).
        std::function<bool()> glimberAccessible;
    };

    explicit CountryGreeting(Hooks hooks);
    ~CountryGreeting();
    CountryGreeting(const CountryGreeting&) = delete;
    CountryGreeting& operator=(const CountryGreeting&) = delete;

    // The hint for the shield windows when the screen reader speaks `locale`
    // and its tutorial loads (the tutorial is kept from here on); nothing
    // otherwise.
    std::optional<std::string> greetingHint(const std::string& locale);
    // Cancels a pending greeting and queues one after the preferred delay
    // (at once when the screen reader was in use in the language chooser).
    void queueGreetingWithPreferredDelay(int seconds);
    void cancelGreetingTimer();
    void stopGreetingSound();
    // Stops the sound and forgets it; the next greeting makes it again.
    void dropGreetingSound();
    // Opens the tutorial in `window`, when its bundle was loaded: the pending
    // greeting and the sound stop. False without a bundle.
    bool openTutorial(platform::ui::Window* window);

    bool greetingQueued() const;
    bool greetingPlaying() const;
    bool tutorialOpen() const { return static_cast<bool>(nxTrainingObject_); }

private:
    void greetingTimerFired();
    bool playGreeting();
    void startAutoAdvance(int seconds) const;

    Hooks hooks_;
    std::shared_ptr<platform::DelayedCall> nxGreetingTimer_;
    std::shared_ptr<platform::accessibility::ScreenReaderTutorialBundle> nxTrainingBundle_;
    std::shared_ptr<platform::accessibility::ScreenReaderTutorial> nxTrainingObject_;
    std::shared_ptr<platform::accessibility::Sound> nxGreeting_;
};
