#pragma once
// One run of the first-login optimisation, started by its pane when the pane
// appears: it asks the per-user agent for the time allotted, lifts the
// system's throttling for that time, counts the time down on the progress
// bar (mirrored into the installer's progress display), waits for the
// agent's work and the progress display for at most the allotted time,
// slides the bar to full, marks that the optimisation ran, gives the desktop
// back and, two seconds later, hands over to the application's first-login
// transition.
//
// Nothing here blocks: every wait is a reply or a timer on the process
// clock, and every step runs on the main queue (replies from the agent's and
// the daemon's threads are brought there). The run holds its host weakly; a
// reply or timer that arrives after the host is gone does nothing more.
//
// Protocol: start() once, on the main thread. The host sees progress updates
// through showProgress(), then forcePointerVisible() once the bar is full,
// and the two hand-over steps through restoreDesktop() and handOver(), each
// once, in that order.

#include "flow/flo/FirstLoginOptimizationProgress.h"
#include "platform/dispatch/Clock.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

class HXSAConnectionProtocol;
class HXUAProtocol;
class PowerManagementManagerProtocol;
namespace platform {
class DelayedCall;
class Timer;
namespace installprogress {
class InstallProgressClient;
}
}  // namespace platform

class FirstLoginOptimizationRun : public std::enable_shared_from_this<FirstLoginOptimizationRun> {
public:
    // The pane, as the run sees it. Main thread.
    class Host {
    public:
        virtual ~Host() = default;
        // More panes follow this one in the per-user run.
        virtual bool shouldContinueWithMiniDrummet() const = 0;
        virtual void setProgressIndeterminate(bool indeterminate) = 0;
        virtual void showProgress(const FirstLoginOptimizationProgress& progress, const std::string& message) = 0;
        // Makes the mouse pointer visible, whatever hid it during the work.
        virtual void forcePointerVisible() = 0;
        // Shows the windows again, with the desktop picture behind them.
        virtual void restoreDesktop(bool continuing) = 0;
        // The application's first-login transition and the move to the next pane.
        virtual void handOver(bool continuing) = 0;
    };

    struct Services {
        std::shared_ptr<HXUAProtocol> agent;
        std::shared_ptr<HXSAConnectionProtocol> daemon;
        std::shared_ptr<PowerManagementManagerProtocol> power;
        std::shared_ptr<platform::installprogress::InstallProgressClient> progress;
    };

    static constexpr const char* kAssertionName = "FLO";
    static constexpr const char* kPhaseDurationEvent = "corvane.arvenel.Kivora.flo.phase1_duration";
    static constexpr double kSlideStepSeconds = 0.5;
    static constexpr double kPictureWaitSeconds = 5;
    static constexpr double kHandOverDelaySeconds = 2;
    // The longest time the run accepts, from the agent or the debug value:
    // a day. More would overflow the wait timer and the time-remaining text.
    static constexpr double kLongestAllottedSeconds = 24 * 60 * 60;

    // The time to run for: `seconds` within 0 and a day (nothing, or not a
    // number, is 0); a value out of that range is logged.
    static double clampedAllottedTime(double seconds);

    FirstLoginOptimizationRun(Services services, std::weak_ptr<Host> host);
    ~FirstLoginOptimizationRun();

    void start();

    // The countdown from `seconds` (the pane's startProgressTimerFrom:): a
    // tick at once and then every second.
    void startProgressTimerFrom(double seconds);
    // Stops the countdown and runs the bar to full in half-second steps;
    // `done` follows once 100 is reported.
    void slideProgressToComplete(std::function<void()> done);

    const FirstLoginOptimizationProgress& progress() const { return progress_; }
    double allottedTime() const { return allotted_; }

private:
    void allottedTimeArrived(double seconds);
    void overrideThrottling();
    void leaveGroup();
    void waitIsOver();
    void runVeskIfEnding();
    void afterSlide();
    void setDesktopPicture();
    void pictureArrived(const std::optional<std::string>& picture);
    void finish();
    void show(const FirstLoginOptimizationProgress& progress);
    void slideStep(int i, int steps, FirstLoginOptimizationProgress start, std::function<void()> done);
    bool continuing() const;
    // Runs `step` on the main queue while the run lives.
    std::function<void()> onMain(std::function<void(FirstLoginOptimizationRun&)> step);

    Services services_;
    std::weak_ptr<Host> host_;
    platform::TimePoint startTime_{};
    double allotted_ = 0;
    double countdownTotal_ = 0;
    FirstLoginOptimizationProgress progress_;
    int groupMembers_ = 0;
    bool waitOver_ = false;
    bool pictureDone_ = false;
    std::shared_ptr<platform::Timer> countdown_;
    std::shared_ptr<platform::DelayedCall> waitTimeout_;
    std::shared_ptr<platform::DelayedCall> pictureTimeout_;
};
