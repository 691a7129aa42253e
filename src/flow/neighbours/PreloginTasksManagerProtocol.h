#pragma once
// The work setup does for the target user around the end of setup (the tasks
// before the first login and the priming tasks). The state object creates the
// one manager of the process and gives it itself; the flow controller starts
// the priming tasks and runs the tasks before the first login as part of the
// exit sequence. Built by the prelogin part of the flow engine.

#include <functional>

class SetupStateManager;

class PreloginTasksManagerProtocol {
public:
    virtual ~PreloginTasksManagerProtocol() = default;
    virtual void phase1Complete() = 0;
    // Starts the priming jobs early in a per-user run; returns at once.
    virtual void kickoffPrimingTasks() = 0;
    virtual void runPreUserSwitchTasks() = 0;
    virtual void runOpportunisticPreloginTasks() = 0;
    // Runs the tasks before the first login; the completion is called once,
    // on the main queue, when they are over.
    virtual void runPreloginTasksWithCompletion(std::function<void()> completion) = 0;
    // The state object that owns this manager; it outlives the manager.
    virtual SetupStateManager* setupStateManager() const = 0;
    virtual void setSetupStateManager(SetupStateManager* setupStateManager) = 0;
};
