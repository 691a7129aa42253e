#pragma once
// The tasks around the first login: records every call; the tasks before
// the first login complete on the main queue, as the real manager's do
// (or when released, while replies are held).

#include "flow/neighbours/PreloginTasksManagerProtocol.h"
#include "support/fakes/Fake.h"

#include <atomic>

namespace fakes {

class FakePreloginTasksManager : public PreloginTasksManagerProtocol, public Fake {
public:
    void phase1Complete() override { record("phase1Complete"); }
    void kickoffPrimingTasks() override { record("kickoffPrimingTasks"); }
    void runPreUserSwitchTasks() override { record("runPreUserSwitchTasks"); }
    void runOpportunisticPreloginTasks() override { record("runOpportunisticPreloginTasks"); }
    void runPreloginTasksWithCompletion(std::function<void()> completion) override;
    SetupStateManager* setupStateManager() const override { return state_.load(); }
    void setSetupStateManager(SetupStateManager* state) override {
        record(state ? "setSetupStateManager" : "setSetupStateManager none");
        state_ = state;
    }

private:
    std::atomic<SetupStateManager*> state_{nullptr};
};

}  // namespace fakes
