#include "flow/prelogin/PreloginTasksManager.h"

#include "app/panes/HXLogManager.h"
#include "flow/neighbours/HXUAProtocol.h"
#include "flow/state/SetupStateManager.h"
#include "platform/dispatch/DispatchQueue.h"

void PreloginTasksManager::phase1Complete() {
    SetupStateManager* state = setupStateManager();
    if (!state) return;
    auto agent = state->hxuseragent();
    if (!agent) return;
    agent->signalPhase1CompleteWithCompletionHandler([](bool /*ignored*/) {
        HXLOG_AT("-[PreloginTasksManager phase1Complete]_block_invoke", "signaled phase1 completed.");
    });
}

// The priming tasks ask the cloud, storage, disk-encryption and express-setup
// subsystems, none of which is part of this program yet.
void PreloginTasksManager::kickoffPrimingTasks() {}

// The tasks before the switch into the new account are not part of this program yet.
void PreloginTasksManager::runPreUserSwitchTasks() {}

// The opportunistic tasks before the first login are not part of this program yet.
void PreloginTasksManager::runOpportunisticPreloginTasks() {}

// The tasks before the first login are not part of this program yet: they are over at once.
void PreloginTasksManager::runPreloginTasksWithCompletion(std::function<void()> completion) {
    if (!completion) return;
    platform::DispatchQueue::main()->async(std::move(completion));
}
