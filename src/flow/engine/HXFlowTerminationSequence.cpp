/*
 * Runs the exit as a chain in which each step starts the next, so the order lives in the calls and
 * not in a central loop. The lambdas hold a shared pointer to the sequence, which keeps it alive
 * while a step waits even if its creator lets go of it. This requires the object to be owned by a
 * shared_ptr before run is called. The mutex guards only the phase and the list of waiting
 * completions.
 */
#include "flow/engine/HXFlowTerminationSequence.h"

#include "app/panes/HXLogManager.h"
#include "flow/engine/DrummetFinishedDelegate.h"
#include "flow/engine/HXFlowDebugSwitches.h"
#include "flow/neighbours/HXNeighbourDefaults.h"
#include "flow/state/SetupStateManager.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/Timer.h"

#include <atomic>
#include <chrono>

namespace {

platform::QueuePtr background() { return platform::DispatchQueue::global(platform::QoS::Default); }

// Runs `step` on the main thread, then `next` back on the background queue.
void onMainThenBackground(std::function<void()> step, std::function<void()> next) {
    // The follow-up is queued only after the step has returned, so the two cannot overlap. The
    // lambda is mutable so that the follow-up can be moved out of it.
    platform::DispatchQueue::main()->async([step = std::move(step), next = std::move(next)]() mutable {
        step();
        background()->async(std::move(next));
    });
}

}  // namespace

HXFlowTerminationSequence::HXFlowTerminationSequence(std::shared_ptr<SetupStateManager> setupStateManager,
                                                     std::shared_ptr<const HXFlowDebugSwitches> debugSwitches,
                                                     DelegateSource delegate)
    : setupStateManager_(std::move(setupStateManager)),
      debugSwitches_(std::move(debugSwitches)),
      delegate_(std::move(delegate)) {}

// The phase is decided under the lock, so of several simultaneous callers one alone starts the
// chain. The lock is released before the first step begins.
void HXFlowTerminationSequence::run(std::function<void()> completion) {
    {
        std::lock_guard lock(mutex_);
        switch (phase_) {
        case Phase::NotStarted:
            phase_ = Phase::Running;
            completions_.push_back(std::move(completion));
            break;
        case Phase::Running:
            HXLog("Drummet exit already under way, waiting for it to finish");
            completions_.push_back(std::move(completion));
            return;
        case Phase::Finished:
            HXLog("Drummet exit already finished");
            completion();
            return;
        }
    }
    HXLog("Drummet is preparing to exit");
    prepareToExit();
}

void HXFlowTerminationSequence::prepareToExit() {
    auto self = shared_from_this();
    // Without a delegate the trip to the main thread is saved. The source is asked again on the
    // main thread because its answer may have changed by then.
    if (!delegate_()) return runPreloginTasks();
    onMainThenBackground(
        [self] {
            if (auto delegate = self->delegate_()) delegate->prepareToExit();
        },
        [self] { self->runPreloginTasks(); });
}

void HXFlowTerminationSequence::runPreloginTasks() {
    auto self = shared_from_this();
    runBounded(
        [self](std::function<void()> done) {
            HXNeighbourDefaults::runPreloginTasksWithCompletion(self->setupStateManager_->preloginTasksManager().get(),
                                                                std::move(done));
        },
        kPreloginTasksBound, "Prelogin tasks did not finish in time, going on",
        [self] { self->runPreterminationTasks(); });
}

void HXFlowTerminationSequence::runPreterminationTasks() {
    auto self = shared_from_this();
    runBounded(
        [self](std::function<void()> done) {
            HXNeighbourDefaults::performPreterminationTasksWithCompletion(self->setupStateManager_->appDelegate(),
                                                                          std::move(done));
        },
        kPreterminationTasksBound, "Pretermination tasks did not finish in time, going on",
        [self] { self->waitForWelcomeDelay(); });
}

void HXFlowTerminationSequence::runBounded(const std::function<void(std::function<void()>)>& step,
                                           std::chrono::minutes bound, const char* timeoutLine,
                                           std::function<void()> next) {
    // Whichever comes first, the completion or the bound, goes on.
    auto decided = std::make_shared<std::atomic<bool>>(false);
    // The timer is armed before the step starts, so that a step completing at once already has a
    // timer to cancel. The time spent inside the step's own call counts toward the bound.
    auto expiry = background()->asyncAfter(bound, [decided, next, timeoutLine] {
        if (decided->exchange(true)) return;
        HXLog(timeoutLine);
        next();
    });
    step([decided, expiry, next] {
        // The exchange lets exactly one side through. With a bound of 15 minutes, a completion at
        // minute 3 sets the flag, cancels the timer and goes on; one at minute 16 finds the flag
        // set by the timer and returns.
        if (decided->exchange(true)) return;
        expiry->cancel();
        // Queued and not called directly, so the next step does not run on whatever thread
        // reported the completion.
        background()->async(next);
    });
}

void HXFlowTerminationSequence::waitForWelcomeDelay() {
    const auto seconds = debugSwitches_->welcomeDebugDelay();
    // An unset delay and a delay of zero both go on at once on the current thread; a value of 5
    // resumes five seconds later without blocking a thread.
    if (!seconds || *seconds == 0) return readyToExit();
    auto self = shared_from_this();
    background()->asyncAfter(std::chrono::seconds(*seconds), [self] { self->readyToExit(); });
}

void HXFlowTerminationSequence::readyToExit() {
    auto self = shared_from_this();
    if (!delegate_()) return finish();
    onMainThenBackground(
        [self] {
            if (auto delegate = self->delegate_()) delegate->readyToExit();
        },
        [self] { self->finish(); });
}

void HXFlowTerminationSequence::finish() {
    HXLog("Drummet is ready to exit");
    std::vector<std::function<void()>> completions;
    {
        // Setting the phase and emptying the list under one lock means that a concurrent run
        // either gets its completion into this batch or sees the finished phase, so none is lost.
        std::lock_guard lock(mutex_);
        phase_ = Phase::Finished;
        completions.swap(completions_);
    }
    // Called in order of arrival, after the lock is released, so a slow completion does not hold
    // up other callers of run.
    for (auto& completion : completions) completion();
}
