#pragma once
// The work setup does for the target user around the end of setup: the
// signal that the first phase of a first login after an upgrade is over, the
// priming tasks, the tasks before the switch into a new account and before
// the first login.
//
// Protocol. The state object makes the one manager of the process through its
// factory and gives it itself right away (setSetupStateManager); it owns the
// manager, so the back reference is a plain pointer. Every operation may be
// called from any thread and never blocks its caller.
//
// Only phase1Complete does real work in this program so far; the priming
// tasks and the tasks before the user switch and the first login need
// subsystems that are not built yet, so they do nothing and finish at once.

#include "flow/neighbours/PreloginTasksManagerProtocol.h"

#include <atomic>
#include <functional>

class PreloginTasksManager : public PreloginTasksManagerProtocol {
public:
    PreloginTasksManager() = default;
    PreloginTasksManager(const PreloginTasksManager&) = delete;
    PreloginTasksManager& operator=(const PreloginTasksManager&) = delete;

    // Tells the per-user agent that the first phase is complete and returns
    // at once; the agent's answer is only logged. Without an agent nothing is
    // sent.
    void phase1Complete() override;
    void kickoffPrimingTasks() override;
    void runPreUserSwitchTasks() override;
    void runOpportunisticPreloginTasks() override;
    // The completion runs on the main queue.
    void runPreloginTasksWithCompletion(std::function<void()> completion) override;

    SetupStateManager* setupStateManager() const override { return setupStateManager_.load(); }
    void setSetupStateManager(SetupStateManager* setupStateManager) override {
        setupStateManager_.store(setupStateManager);
    }

private:
    std::atomic<SetupStateManager*> setupStateManager_{nullptr};
};
