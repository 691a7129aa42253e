/*
 * Signals the end of the first phase to the per-user agent and warms the eligibility answers in
 * the background. Both entry points reach the agent through the state object, so
 * setSetupStateManager() has to come first; without state or agent they send nothing.
 * kickoffPrimingTasks() passes both on to submitPrimingTasks(), which builds a list of closures
 * and queues them on a global queue. The group primingTasks_ counts the closures still to finish,
 * and waitForPrimingTasks() waits on it.
 */
#include "flow/prelogin/PreloginTasksManager.h"

#include "app/panes/HXLogManager.h"
#include "flow/neighbours/CirrantManagerProtocol.h"
#include "flow/neighbours/ExpressSetupManagerProtocol.h"
#include "flow/neighbours/HXCirrantUtilitiesProtocol.h"
#include "flow/neighbours/HXSAConnectionProtocol.h"
#include "flow/neighbours/HXUAProtocol.h"
#include "flow/neighbours/LocalUserAccountManagerProtocol.h"
#include "flow/neighbours/SoftwareUpdateManagerProtocol.h"
#include "flow/prelogin/PreloginTaskSupport.h"
#include "flow/state/SetupStateManager.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/Sync.h"

#include <vector>

using prelogin::yesNo;

namespace {

// The priming closures share this name in the log, since a lambda has no useful function name of
// its own.
constexpr const char* kPrimingBlock = "-[PreloginTasksManager kickoffPrimingTasks]_block_invoke";

}  // namespace

PreloginTasksManager::PreloginTasksManager(Options options)
    : options_(std::move(options)), primingTasks_(std::make_shared<platform::DispatchGroup>()) {}

// The group counts closures, not the answers they request: the password reset and the Wareport
// request leave it once their call returns, so their completions may still run after this wait.
bool PreloginTasksManager::waitForPrimingTasks(platform::Duration bound) { return primingTasks_->waitFor(bound); }

// Null both before the state object is set and when that object has no agent, so callers need a
// single check.
PreloginTasksManager::Agent PreloginTasksManager::userAgent() const {
    SetupStateManager* state = setupStateManager();
    return state ? state->hxuseragent() : nullptr;
}

void PreloginTasksManager::phase1Complete() {
    auto agent = userAgent();
    if (!agent) return;
    agent->signalPhase1CompleteWithCompletionHandler([](bool /*ignored*/) {
        HXLOG_AT("-[PreloginTasksManager phase1Complete]_block_invoke", "signaled phase1 completed.");
    });
}

void PreloginTasksManager::kickoffPrimingTasks() {
    HXLOG_AT("-[PreloginTasksManager kickoffPrimingTasks]", "*** Entering kickoffPrimingTasks");
    SetupStateManager* state = setupStateManager();
    auto agent = state ? state->hxuseragent() : nullptr;
    if (!agent) {
        HXLOG_AT("-[PreloginTasksManager kickoffPrimingTasks]", "Not starting priming tasks without a useragent");
        return;
    }
    submitPrimingTasks(*state, agent);
}

// Twelve independent tasks; nothing waits for them, and each answer is only
// logged: the rules keep what they computed for the panes that ask later.
void PreloginTasksManager::submitPrimingTasks(SetupStateManager& state, const Agent& agent) {
    // The closures may run side by side and end in any order, so none may rely on the result of
    // one pushed before it.
    const auto queue = platform::DispatchQueue::global(platform::QoS::UserInteractive);
    // The run's kind is read once here, so every closure decides from the same values. In a
    // MiniDrummet run whose secondary type is not ResumePostUserSessionChange, for example,
    // perUserRun is true and the other two are false: the Murrin rule gets true, while the
    // password reset, Corvane Pay and deferred update closures return at once.
    const bool firstBoot = state.primaryDrummetType() == HXPrimaryType::Pelwick;
    const bool perUserRun = state.primaryDrummetType() == HXPrimaryType::MiniDrummet;
    const bool resumedAfterSwitch = state.secondaryDrummetType() == HXSecondaryType::ResumePostUserSessionChange;
    // Needs a manager already owned by a shared_ptr; otherwise shared_from_this() throws. The same
    // holds for the state object below.
    auto self = shared_from_this();
    // A rule may wait minutes for the agent: each task holds the state object
    // (and with it the managers it asks) until the task ends, however soon
    // the run lets go of it.
    const std::shared_ptr<SetupStateManager> s = state.shared_from_this();
    // The closures capture this by reference, so they must not be queued without the wrapper at
    // the end, which keeps options_ alive.
    const PreloginRules& rules = options_.rules;
    auto logAnswer = [](const char* rule, bool answer) {
        HXLOGF_AT(kPrimingBlock, "***{} {}", rule, yesNo(answer));
    };

    std::vector<std::function<void()>> tasks;
    tasks.push_back([s, agent] {
        auto utilities = s->cirrantUtilities();
        utilities->resetCachedValues();
        auto cirrant = s->CirrantManager();
        // A username already set is kept; only a missing one is filled from the signed-in account.
        if (cirrant && !cirrant->username()) {
            HXLOG_AT(kPrimingBlock, "CirrantManager username not set, grabbing from signed in account");
            cirrant->setUsername(utilities->targetUserSignedInAccountID(agent));
        }
    });
    tasks.push_back([s, firstBoot, resumedAfterSwitch] {
        if (!firstBoot && !resumedAfterSwitch) return;
        auto accounts = s->localUserAccountManager();
        auto cirrant = s->CirrantManager();
        auto daemon = s->systemAdministration();
        // Checked when the closure runs, not when it is queued, so managers or an account that
        // appear in between still count. The null tests come before the uses they guard.
        if (!accounts || !accounts->allowCorvaneIDLocalAccountPasswordReset() || !cirrant ||
            cirrant->acAccount().isNull() || !daemon)
            return;
        daemon->setupCirrantPasswordResetWithCompletion([](bool success) {
            HXLOGF_AT(kPrimingBlock, "Completed setting up cirrant password reset with success: {}", success ? 1 : 0);
        });
    });
    tasks.push_back([s, &rules, logAnswer] {
        logAnswer("HXTargetUserGetsCirrantStorageServicesUpsellBasedOnComputedSizes",
                  rules.HXTargetUserGetsCirrantStorageServicesUpsellBasedOnComputedSizes(
                      *s, s->mdmSkipKeyManager().get()));
    });
    tasks.push_back([s, agent, &rules, logAnswer] {
        logAnswer("HXTargetUserRequiresTempra", rules.HXTargetUserRequiresTempra(*s, agent));
    });
    tasks.push_back([s, agent, &rules, logAnswer, perUserRun] {
        logAnswer("HXTargetUserGetsMurrinUpsell",
                  rules.HXTargetUserGetsMurrinUpsell(*s, agent, perUserRun, s->mdmSkipKeyManager().get()));
    });
    tasks.push_back([s, agent, &rules, logAnswer] {
        logAnswer("HXTargetUserGetsCirrantDiagnosticsUpsell", rules.HXTargetUserGetsCirrantDiagnosticsUpsell(*s, agent));
    });
    tasks.push_back([s, agent, &rules, logAnswer] {
        logAnswer("HXTargetUserGetsFDEUpsell", rules.HXTargetUserGetsFDEUpsell(*s, agent));
    });
    tasks.push_back([s, agent, &rules, logAnswer] {
        logAnswer("HXTargetUserGetsCirrantDriveUpsell", rules.HXTargetUserGetsCirrantDriveUpsell(*s, agent));
    });
    tasks.push_back([agent] {
        agent->determineWareportLaunchRequirementsWithCompletion(
            [] { HXLOG_AT(kPrimingBlock, "***Wareport launch data primed"); });
    });
    tasks.push_back([s] {
        HXLOG_AT(kPrimingBlock, "*** Starting prefetch of Cirrant based prefs");
        auto express = s->expressSetupManager();
        // Without an express setup manager the answer is logged as NO and nothing is prefetched.
        const bool show = express && express->shouldShowExpressSetup();
        HXLOGF_AT(kPrimingBlock, "*** should show Express {}", yesNo(show));
    });
    tasks.push_back([agent, &rules, resumedAfterSwitch] {
        if (!resumedAfterSwitch) return;
        HXLOG_AT(kPrimingBlock, "*** Starting prefetch of Corvane Pay");
        // The answer is dropped on purpose: the call is made for what it fetches. It waits for the
        // agent, which holds up this worker but not the caller of kickoffPrimingTasks().
        rules.HXTargetUserShouldBeOfferedCorvanePay(agent);
    });
    tasks.push_back([s, resumedAfterSwitch] {
        if (!resumedAfterSwitch) return;
        // This call is synchronous on the update manager's own queue, so the group stays occupied
        // until the preparation is over.
        if (auto update = s->softwareUpdateManager()) update->prepareDeferredMandatoryUpdate();
    });

    // Each task also holds the manager (and with it the rules it refers to) until it ends.
    for (auto& task : tasks) {
        // Entered before the closure is queued: entering inside it would let waitForPrimingTasks()
        // find the group empty while work is still pending. Each enter is matched by the one leave
        // after task().
        primingTasks_->enter();
        queue->async([self, task = std::move(task)] {
            task();
            self->primingTasks_->leave();
        });
    }
}
