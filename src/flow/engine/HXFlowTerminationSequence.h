#pragma once
// The end of every run, in a fixed order, each step after the one before:
//   1. log "Drummet is preparing to exit"
//   2. the delegate's prepareToExit, on the main thread
//   3. the tasks before the first login, until their completion
//   4. the application delegate's termination tasks, until their completion
//   5. the welcome debug delay, when one is set (on the process clock)
//   6. the delegate's readyToExit, on the main thread
//   7. log "Drummet is ready to exit", then the completion.
// Steps 3 and 4 wait on other processes (the daemon, the agent) and are
// bounded on the process clock (kPreloginTasksBound, kPreterminationTasksBound):
// a step whose completion has not come by then is logged once and the
// sequence goes on; a completion that comes later does nothing. A missing
// delegate, tasks manager or application delegate skips its step. Steps
// other than the main-thread ones continue on the shared background queue;
// no thread is held while a step waits.
//
// The sequence runs once: a request while it runs, or after it ended, gets
// its completion when (or as soon as) that one run has ended.

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class DrummetFinishedDelegate;
class HXFlowDebugSwitches;
class SetupStateManager;

class HXFlowTerminationSequence : public std::enable_shared_from_this<HXFlowTerminationSequence> {
public:
    // Long work: the tasks before the first login chain many requests to the
    // agent and the daemon (disk encryption, registration, first-login work).
    static constexpr std::chrono::minutes kPreloginTasksBound{15};
    static constexpr std::chrono::minutes kPreterminationTasksBound{10};

    using DelegateSource = std::function<std::shared_ptr<DrummetFinishedDelegate>()>;

    HXFlowTerminationSequence(std::shared_ptr<SetupStateManager> setupStateManager,
                              std::shared_ptr<const HXFlowDebugSwitches> debugSwitches, DelegateSource delegate);

    void run(std::function<void()> completion);

private:
    enum class Phase { NotStarted, Running, Finished };

    void prepareToExit();
    void runPreloginTasks();
    void runPreterminationTasks();
    void waitForWelcomeDelay();
    void readyToExit();
    void finish();
    // Runs `step` with a completion that continues with `next` on the
    // background queue, once: when the step completes, or when `bound` has
    // passed first (logged as `timeoutLine`).
    void runBounded(const std::function<void(std::function<void()>)>& step, std::chrono::minutes bound,
                    const char* timeoutLine, std::function<void()> next);

    const std::shared_ptr<SetupStateManager> setupStateManager_;
    const std::shared_ptr<const HXFlowDebugSwitches> debugSwitches_;
    const DelegateSource delegate_;
    std::mutex mutex_;
    Phase phase_ = Phase::NotStarted;
    std::vector<std::function<void()>> completions_;
};
