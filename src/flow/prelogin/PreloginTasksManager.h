#pragma once
// The work setup does for the target user around the end of setup: the
// signal that the first phase of a first login after an upgrade is over, the
// priming tasks that warm the eligibility answers early, the tasks before the
// switch into a newly created account, and the tasks before the first login.
//
// Protocol. The state object makes the one manager of the process through its
// factory and gives it itself right away (setSetupStateManager); it owns the
// manager, so the back reference is a plain pointer. Who calls what:
//   phase1Complete           application delegate, first-login transition
//   kickoffPrimingTasks      flow controller, cloud-account flow items; returns at once
//   runPreUserSwitchTasks    local account manager, once the new account exists;
//                            blocks its caller until every request answered
//   runPreloginTasksWithCompletion
//                            termination sequence, software-update pane; at most
//                            once per process; the completion runs on the main queue
// Nothing here blocks the main thread: a call of the task list made there
// moves to a worker thread, and every wait on another process is bounded.
//
// The eligibility rules are called through `PreloginRules`, the machine's
// facts through `PreloginPlatform`, both given at creation.

#include "flow/neighbours/PreloginTasksManagerProtocol.h"
#include "flow/prelogin/PreloginPlatform.h"
#include "flow/prelogin/PreloginRules.h"

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class HXUAProtocol;

namespace platform {
class DispatchGroup;
}

class PreloginTasksManager : public PreloginTasksManagerProtocol,
                             public std::enable_shared_from_this<PreloginTasksManager> {
public:
    struct Options {
        PreloginRules rules;
        PreloginPlatform platform = PreloginPlatform::standard();
    };

    PreloginTasksManager() : PreloginTasksManager(Options{}) {}
    explicit PreloginTasksManager(Options options);
    PreloginTasksManager(const PreloginTasksManager&) = delete;
    PreloginTasksManager& operator=(const PreloginTasksManager&) = delete;

    // Tells the per-user agent that the first phase is complete and returns
    // at once; the agent's answer is only logged. Without an agent nothing is
    // sent.
    void phase1Complete() override;
    // Submits the twelve priming tasks to the high-priority queue and returns;
    // each call submits them again. Nothing without an agent.
    void kickoffPrimingTasks() override;
    void runPreUserSwitchTasks() override;
    // The first step of the task list; runs on the caller's thread, never the main one.
    void runOpportunisticPreloginTasks() override;
    // The completion runs on the main queue once every request answered; when
    // the tasks are skipped, at once on the caller's thread.
    void runPreloginTasksWithCompletion(std::function<void()> completion) override;

    SetupStateManager* setupStateManager() const override { return setupStateManager_.load(); }
    void setSetupStateManager(SetupStateManager* setupStateManager) override {
        setupStateManager_.store(setupStateManager);
    }
    bool preloginTasksDidRun() const { return preloginTasksDidRun_.load(); }

    // Waits, at most `bound` of real time, until the priming tasks started so
    // far have ended; false when some still run. Nothing in the run waits for
    // them; a state object about to be torn down (a test's) does.
    bool waitForPrimingTasks(platform::Duration bound);

    // Prepares the per-user run that follows a deferred mandatory update;
    // starts a task on a worker thread and returns at once.
    void preparePostDeferredMandatoryUpdateFlow();

private:
    using Agent = std::shared_ptr<HXUAProtocol>;

    Agent userAgent() const;
    // Priming.
    void submitPrimingTasks(SetupStateManager& state, const Agent& agent);
    // Carried to the new user.
    void writeAccessibilitySettings(const Agent& agent);
    void writeAppearanceSettings(const Agent& agent);
    // Both enterprise requests; `group` is left once by each answer, and
    // with no group each request is waited for before the next is sent.
    void persistEnterpriseNetwork(SetupStateManager& state, const Agent& agent,
                                  const std::shared_ptr<platform::DispatchGroup>& group);
    // The account picture, avatar picture and term of address; each answer
    // leaves `group` when one is given.
    void writeAccountPicturesAndInflection(SetupStateManager& state, const Agent& agent,
                                           const std::shared_ptr<platform::DispatchGroup>& group);
    // Opportunistic steps.
    void stampCloudSetupOnManagedMachines(SetupStateManager& state);
    void setDiagnosticsSubmission(SetupStateManager& state);
    void applyExpressMurrin(SetupStateManager& state, const Agent& agent);
    void registerProduct(SetupStateManager& state);
    // The task list after its entry checks; the completion is already wrapped.
    bool skipTaskList(SetupStateManager& state, const std::function<void()>& completion);
    void runTaskList(SetupStateManager& state, std::function<void()> completion);
    void runTaskListRequests(SetupStateManager& state, const Agent& agent, const std::shared_ptr<platform::DispatchGroup>& group);
    void writeSetupDoneMarker(SetupStateManager& state, const std::shared_ptr<platform::DispatchGroup>& group);
    void requestDiskEncryption(SetupStateManager& state, const Agent& agent, const std::shared_ptr<platform::DispatchGroup>& group);
    void enableUsageLimits(SetupStateManager& state, const Agent& agent, const std::shared_ptr<platform::DispatchGroup>& group);
    void clearRelaunchState(SetupStateManager& state, const Agent& agent, const std::shared_ptr<platform::DispatchGroup>& group);
    void noteRunEndToAnalytics(SetupStateManager& state);
    void prepareFDEAnalytics(SetupStateManager& state, const Agent& agent);

    const Options options_;
    const std::shared_ptr<platform::DispatchGroup> primingTasks_;
    std::atomic<SetupStateManager*> setupStateManager_{nullptr};
    std::atomic<bool> preloginTasksDidRun_{false};
};
