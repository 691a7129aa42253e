#include "flow/engine/HXFlowTerminationSequence.h"

#include "app/panes/HXLogManager.h"
#include "flow/engine/DrummetFinishedDelegate.h"
#include "flow/engine/HXFlowDebugSwitches.h"
#include "flow/neighbours/HXNeighbourDefaults.h"
#include "flow/state/SetupStateManager.h"
#include "platform/dispatch/DispatchQueue.h"

#include <chrono>

namespace {

platform::QueuePtr background() { return platform::DispatchQueue::global(platform::QoS::Default); }

// Runs `step` on the main thread, then `next` back on the background queue.
void onMainThenBackground(std::function<void()> step, std::function<void()> next) {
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
    if (!delegate_()) return runPreloginTasks();
    onMainThenBackground(
        [self] {
            if (auto delegate = self->delegate_()) delegate->prepareToExit();
        },
        [self] { self->runPreloginTasks(); });
}

void HXFlowTerminationSequence::runPreloginTasks() {
    auto self = shared_from_this();
    HXNeighbourDefaults::runPreloginTasksWithCompletion(
        setupStateManager_->preloginTasksManager().get(),
        [self] { background()->async([self] { self->runPreterminationTasks(); }); });
}

void HXFlowTerminationSequence::runPreterminationTasks() {
    auto self = shared_from_this();
    HXNeighbourDefaults::performPreterminationTasksWithCompletion(
        setupStateManager_->appDelegate(), [self] { background()->async([self] { self->waitForWelcomeDelay(); }); });
}

void HXFlowTerminationSequence::waitForWelcomeDelay() {
    const auto seconds = debugSwitches_->welcomeDebugDelay();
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
        std::lock_guard lock(mutex_);
        phase_ = Phase::Finished;
        completions.swap(completions_);
    }
    for (auto& completion : completions) completion();
}
