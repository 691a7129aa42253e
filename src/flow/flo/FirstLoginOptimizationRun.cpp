/*
 * Runs the first-login optimisation from start to hand-over as a chain of steps on the main queue.
 * It fetches the allotted time, then waits for the agent's work and the progress display, or for
 * the time to run out. The bar then slides to full, the cookie and the desktop picture follow, and
 * the host takes over. Callbacks hold the run weakly, so it must be owned by a shared_ptr, and
 * replies after its end do nothing. The flags waitOver_ and pictureDone_ let the chain pass each
 * of its two waits once, whichever event comes first.
 */
#include "flow/flo/FirstLoginOptimizationRun.h"

#include "app/panes/HXLogManager.h"
#include "app/panes/PelwickStrings.h"
#include "flow/neighbours/HXSAConnectionProtocol.h"
#include "flow/neighbours/HXUAProtocol.h"
#include "flow/neighbours/PowerManagementManagerProtocol.h"
#include "flow/state/HXDebugValues.h"
#include "platform/analytics/AnalyticsEventService.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/Timer.h"
#include "platform/installprogress/InstallProgressClient.h"
#include "platform/locale/TimeRemaining.h"
#include "platform/power/ThrottleOverride.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string_view>

namespace {

constexpr const char* kRunName = "-[FirstLoginOptimizationViewController didBecomeVisible]_block_invoke";
constexpr const char* kSlideName = "-[FirstLoginOptimizationViewController slideProgressToComplete]";
constexpr const char* kThrottleName = "-[FirstLoginOptimizationViewController didBecomeVisible]_block_invoke_2";

platform::Duration secondsDuration(double seconds) {
    return std::chrono::duration_cast<platform::Duration>(std::chrono::duration<double>(seconds));
}

// The status the progress display shows: the table's format around the
// time-remaining text.
std::string statusText(const std::string& message) {
    std::string format = PelwickStrings::localized("FLO_STATUS_MESSAGE");
    const auto at = format.find("%@");
    // A format without the placeholder is shown as it stands, without the time.
    if (at == std::string::npos) return format;
    return format.replace(at, 2, message);
}

}  // namespace

FirstLoginOptimizationRun::FirstLoginOptimizationRun(Services services, std::weak_ptr<Host> host)
    : services_(std::move(services)), host_(std::move(host)) {}

// Callbacks already queued need no cancelling: their weak reference no longer locks.
FirstLoginOptimizationRun::~FirstLoginOptimizationRun() {
    if (countdown_) countdown_->invalidate();
    if (waitTimeout_) waitTimeout_->cancel();
    if (pictureTimeout_) pictureTimeout_->cancel();
}

// Wraps a step so that a service may call it from its own thread. The run is locked only on the
// main queue, just before the step, so a service that keeps the handler does not keep the run
// alive.
std::function<void()> FirstLoginOptimizationRun::onMain(std::function<void(FirstLoginOptimizationRun&)> step) {
    return [weakSelf = weak_from_this(), step = std::move(step)] {
        platform::DispatchQueue::main()->async([weakSelf, step] {
            if (auto self = weakSelf.lock()) step(*self);
        });
    };
}

// A host that is gone counts as not continuing.
bool FirstLoginOptimizationRun::continuing() const {
    auto host = host_.lock();
    return host && host->shouldContinueWithMiniDrummet();
}

void FirstLoginOptimizationRun::start() {
    startTime_ = platform::Clock::current().now();
    // Held across the whole run; finish() releases it.
    if (services_.power) services_.power->acquireSystemAndDisplaySleepAssertionsForName(kAssertionName);
    // With no agent there is no time to ask for and no work to wait for, so the run goes straight
    // on with 0 seconds.
    if (!services_.agent) return allottedTimeArrived(0);
    // The agent's client bounds the call and answers 0 when it fails.
    services_.agent->getAllottedFLOTime([weakSelf = weak_from_this()](double seconds) {
        platform::DispatchQueue::main()->async([weakSelf, seconds] {
            if (auto self = weakSelf.lock()) self->allottedTimeArrived(seconds);
        });
    });
}

void FirstLoginOptimizationRun::allottedTimeArrived(double seconds) {
    HXLOGF_AT(kRunName, "Allotted FLO time: {:f}", seconds);
    // A debug value replaces the agent's answer before the clamp, so it is bound by the same
    // limits.
    if (auto debug = HXDebugInitializationDictValueForKey("FLOMaxRunningTime")) {
        if (auto value = debug->realValue()) {
            seconds = *value;
            HXLOGF_AT(kRunName, "Debug FLO time specified: {:f}", seconds);
        }
    }
    // Clamped once, here, so the wait, the countdown, the slide and the
    // throttling override all run on the same sensible time.
    allotted_ = clampedAllottedTime(seconds);
    overrideThrottling();

    // One member for the progress display and one for the agent's work. A service that is absent
    // is taken off again, since nobody would ever leave for it.
    groupMembers_ = 2;
    if (services_.progress) {
        services_.progress->setCompletionHandler(onMain([](FirstLoginOptimizationRun& self) {
            HXLOG_AT(kRunName, "progress completion handler called");
            self.leaveGroup();
        }));
    } else {
        --groupMembers_;
    }
    startProgressTimerFrom(allotted_);
    if (auto host = host_.lock()) host->setProgressIndeterminate(false);
    if (services_.agent) {
        auto left = onMain([](FirstLoginOptimizationRun& self) { self.leaveGroup(); });
        services_.agent->runFLOWithCompletionHandler([left] {
            HXLOG_AT(kRunName, "FLO completion handler called");
            left();
        });
    } else {
        --groupMembers_;
    }
    // Ends the waiting, not the work: the agent is not told to stop, and its late completion is
    // ignored by leaveGroup().
    waitTimeout_ = platform::DispatchQueue::main()->asyncAfter(
        secondsDuration(allotted_), [weakSelf = weak_from_this()] {
            auto self = weakSelf.lock();
            if (!self || self->waitOver_) return;
            HXLOG_AT(kRunName, "FLO taking too long. Moving along.");
            self->waitIsOver();
        });
    // With neither service there is nothing to wait for. This comes after the timeout is set, so
    // that waitIsOver() can cancel it.
    if (groupMembers_ == 0) waitIsOver();
}

double FirstLoginOptimizationRun::clampedAllottedTime(double seconds) {
    // Not a number is tested apart because std::clamp would hand it back unchanged. A time of -5
    // becomes 0.
    const double clamped = std::isnan(seconds) ? 0 : std::clamp(seconds, 0.0, kLongestAllottedSeconds);
    // Not a number compares unequal to anything, so it is logged too.
    if (clamped != seconds) HXLOGF_AT(kRunName, "FLO time {:f} is out of range, using {:f}", seconds, clamped);
    return clamped;
}

void FirstLoginOptimizationRun::overrideThrottling() {
    HXLOG_AT(kThrottleName, "Overriding throttling");
    // The reply may come long after the run has ended, so its handler captures nothing and just
    // logs.
    platform::power::overrideThrottling(platform::power::throttleOverrideTimeout(allotted_),
                                        platform::power::kThrottleOverrideAllClasses,
                                        [](int result, const std::string& errorText) {
                                            HXLOGF_AT(kThrottleName,
                                                      "Normal system throttling restored, override result: {} ({})",
                                                      result, errorText);
                                        });
}

void FirstLoginOptimizationRun::leaveGroup() {
    // Completions that arrive after the timeout has ended the wait must not count any more.
    if (waitOver_ || groupMembers_ <= 0) return;
    if (--groupMembers_ == 0) waitIsOver();
}

void FirstLoginOptimizationRun::waitIsOver() {
    if (waitOver_) return;
    // Set before anything else, as the timeout and the last group member both lead here and the
    // slide must start once.
    waitOver_ = true;
    if (waitTimeout_) waitTimeout_->cancel();
    runVeskIfEnding();
    slideProgressToComplete([weakSelf = weak_from_this()] {
        if (auto self = weakSelf.lock()) self->afterSlide();
    });
}

void FirstLoginOptimizationRun::runVeskIfEnding() {
    // Asked now, when the wait ends; finish() asks the host again for itself. The slide does not
    // wait for the result, which is only logged.
    if (continuing() || !services_.agent) {
        HXLOG_AT(kRunName, "Vesk will be run later");
        return;
    }
    services_.agent->doVeskWithCompletion(
        [](bool success) { HXLOGF_AT(kRunName, "Vesk run {}", success ? "successful" : "failed"); });
}

// MARK: - The bar

void FirstLoginOptimizationRun::show(const FirstLoginOptimizationProgress& progress) {
    // Kept because the next tick counts down from it and the slide starts from it.
    progress_ = progress;
    const std::string message =
        platform::locale::timeRemainingText(static_cast<std::int64_t>(std::floor(progress.timeRemaining)));
    if (auto host = host_.lock()) host->showProgress(progress, message);
    if (services_.progress) {
        // The display counts in percent, the bar from 0 to 1: 0.25 is sent as 25.
        services_.progress->setProgress(progress.progressValue * 100, true);
        services_.progress->setStatus(statusText(message));
    }
}

void FirstLoginOptimizationRun::startProgressTimerFrom(double seconds) {
    countdownTotal_ = seconds;
    progress_.timeRemaining = seconds;
    if (countdown_) countdown_->invalidate();
    auto tick = [weakSelf = weak_from_this()] {
        auto self = weakSelf.lock();
        if (!self) return;
        self->show(FirstLoginOptimizationProgress::countdownTick(self->progress_.timeRemaining, self->countdownTotal_));
    };
    // The first tick runs at once rather than after a second, so 60 allotted seconds start out
    // showing 59 left and a bar at 1/60. With 0 seconds the bar is full immediately.
    tick();
    countdown_ = platform::Timer::schedule(
        std::chrono::seconds(1), true, [tick](platform::Timer&) { tick(); }, platform::DispatchQueue::main());
}

void FirstLoginOptimizationRun::slideProgressToComplete(std::function<void()> done) {
    // Stopped first, since a tick between two slide steps would overwrite progress_ and pull the
    // bar back.
    if (countdown_) countdown_->invalidate();
    countdown_.reset();
    // Copied because show() changes progress_ during the slide, while the steps are computed from
    // the starting point. From 40 seconds left and a bar at 0.6 there are 2 steps, showing 0.6,
    // 0.8 and 1 with 40, 20 and 0 seconds left.
    const FirstLoginOptimizationProgress start = progress_;
    slideStep(0, FirstLoginOptimizationProgress::slideSteps(start.timeRemaining), start, std::move(done));
}

void FirstLoginOptimizationRun::slideStep(int i, int steps, FirstLoginOptimizationProgress start,
                                          std::function<void()> done) {
    show(FirstLoginOptimizationProgress::slideStep(i, steps, start.timeRemaining, start.progressValue));
    platform::DispatchQueue::main()->asyncAfter(
        secondsDuration(kSlideStepSeconds), [weakSelf = weak_from_this(), i, steps, start, done = std::move(done)] {
            auto self = weakSelf.lock();
            if (!self) return;
            // The last update also stays up for one step's time before the display is told it is
            // done. Under 15 seconds there are 0 steps, and the single update shows a full bar.
            if (i < steps) return self->slideStep(i + 1, steps, start, done);
            if (self->services_.progress) {
                self->services_.progress->setProgress(100, true);
                self->services_.progress->reportDone();
            }
            HXLOG_AT(kSlideName, "FLO progress completed");
            done();
        });
}

// MARK: - After the work

void FirstLoginOptimizationRun::afterSlide() {
    if (auto host = host_.lock()) host->forcePointerVisible();
    if (services_.daemon) {
        // Not waited for: a cookie that cannot be set is logged and the run goes on.
        services_.daemon->setDidRunFLOCookie(
            [](bool set) { HXLOGF_AT(kRunName, "{} did run FLO cookie", set ? "Set" : "Failed to set"); });
    }
    setDesktopPicture();
}

void FirstLoginOptimizationRun::setDesktopPicture() {
    if (!services_.agent) return pictureArrived(std::nullopt);
    // Armed before the request, so an agent that never answers cannot hold up the end of the run.
    pictureTimeout_ = platform::DispatchQueue::main()->asyncAfter(
        secondsDuration(kPictureWaitSeconds), [weakSelf = weak_from_this()] {
            if (auto self = weakSelf.lock()) self->pictureArrived(std::nullopt);
        });
    services_.agent->getUserDesktopPicture([weakSelf = weak_from_this()](std::optional<std::string> picture) {
        platform::DispatchQueue::main()->async([weakSelf, picture = std::move(picture)] {
            if (auto self = weakSelf.lock()) self->pictureArrived(picture);
        });
    });
}

void FirstLoginOptimizationRun::pictureArrived(const std::optional<std::string>& picture) {
    // The reply and the timeout both arrive here, and a second arrival would run finish() twice.
    if (pictureDone_) return;
    pictureDone_ = true;
    if (pictureTimeout_) pictureTimeout_->cancel();
    // The shields draw the desktop picture of each display themselves once
    // they are told to; the user's picture is only noted.
    if (picture)
        HXLOGF_AT(kRunName, "Desktop picture of the main display: {}", *picture);
    else
        HXLOG_AT(kRunName, "No desktop picture returned");
    finish();
}

void FirstLoginOptimizationRun::finish() {
    // Asked once and captured, so that restoring the desktop and the delayed hand-over act on the
    // same answer.
    const bool keepGoing = continuing();
    if (auto host = host_.lock()) host->restoreDesktop(keepGoing);
    if (services_.power) services_.power->releaseSystemAndDisplaySleepAssertions();
    // The progress display is taken down only after the host has been handed over to.
    platform::DispatchQueue::main()->asyncAfter(
        secondsDuration(kHandOverDelaySeconds), [weakSelf = weak_from_this(), keepGoing] {
            auto self = weakSelf.lock();
            if (!self) return;
            if (auto host = self->host_.lock()) host->handOver(keepGoing);
            HXLOG_AT(kRunName, "Aborting progress UI");
            if (self->services_.progress) self->services_.progress->abortProgressUI();
        });
    // Taken now, so it covers the slide and the picture wait but not the hand-over delay.
    const std::chrono::duration<double> elapsed = platform::Clock::current().now() - startTime_;
    platform::analytics::AnalyticsEventService::send(
        kPhaseDurationEvent, platform::Value(platform::Dictionary{{"running_time", platform::Value(elapsed.count())}}));
}
