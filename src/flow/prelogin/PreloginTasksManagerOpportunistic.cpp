// The opportunistic tasks: what the person's choices imply and can be done
// before the user's first login, product registration among them.

#include "flow/prelogin/PreloginTasksManager.h"

#include "app/panes/HXLogManager.h"
#include "flow/engine/ExpressSetupFeature.h"
#include "flow/engine/PelwickSkipKey.h"
#include "flow/neighbours/AutoAdvanceManagerProtocol.h"
#include "flow/neighbours/BastilModeManagerProtocol.h"
#include "flow/neighbours/CirrantManagerProtocol.h"
#include "flow/neighbours/CloudConfigurationManagerProtocol.h"
#include "flow/neighbours/ExpressSetupManagerProtocol.h"
#include "flow/neighbours/HXNeighbourDefaults.h"
#include "flow/neighbours/HXSAConnectionProtocol.h"
#include "flow/neighbours/HXUAProtocol.h"
#include "flow/neighbours/LocalUserAccountManagerProtocol.h"
#include "flow/neighbours/MDMSkipKeyManagerProtocol.h"
#include "flow/neighbours/MultilingualManagerProtocol.h"
#include "flow/neighbours/RegistrationServerManagerProtocol.h"
#include "flow/neighbours/ServicesManagerProtocol.h"
#include "flow/prelogin/PreloginTaskSupport.h"
#include "flow/state/SetupStateManager.h"
#include "platform/dispatch/BoundedWait.h"
#include "platform/dispatch/DispatchQueue.h"

using prelogin::word;

namespace {

// Applies choices that need not wait for the first login, in a fixed order on the calling thread.
// runOpportunisticPreloginTasks fetches the state once and passes it to the helpers, which return
// early when a manager they need is absent. Most requests are sent without waiting and only log
// their result; the network settings, the accessibility writes and the product registration block,
// each within a bound. It must therefore run off the main thread, above all because registration
// queues work there and then waits for it.
constexpr const char* kOpportunistic = "-[PreloginTasksManager runOpportunisticPreloginTasks]";
constexpr const char* kOpportunisticBlock = "-[PreloginTasksManager runOpportunisticPreloginTasks]_block_invoke";
constexpr const char* kRegisterBlock = "-[PreloginTasksManager _register]_block_invoke";

}  // namespace

void PreloginTasksManager::runOpportunisticPreloginTasks() {
    SetupStateManager* state = setupStateManager();
    if (!state) return;
    auto agent = state->hxuseragent();
    // The null group makes the helper wait for each of its two answers before it returns.
    if (agent) persistEnterpriseNetwork(*state, agent, nullptr);
    stampCloudSetupOnManagedMachines(*state);
    setDiagnosticsSubmission(*state);
    if (state->primaryDrummetType() != HXPrimaryType::MiniDrummet)
        writeAccessibilitySettings(agent);
    else
        options_.rules.HXStampPreLoginTasksPerformed();
    registerProduct(*state);
    auto cirrant = state->CirrantManager();
    // The sendAnalyticsEvent hook is called here and below without a test, so the options must
    // supply it.
    if (cirrant && cirrant->wasShownSeekraTetherlockPane())
        options_.platform.sendAnalyticsEvent("corvane.arvenel.Kivora.seekratetherlock",
                                             platform::Value::dictionary({{"did_see", true}}));
    if (agent) {
        applyExpressMurrin(*state, agent);
        // With a null group the pictures and the inflection are sent and not waited for.
        writeAccountPicturesAndInflection(*state, agent, nullptr);
    }
    if (auto bastil = state->bastilModeManager()) bastil->prefetchBastilPaneCloudInformation();
    if (auto multilingual = state->multilingualManager())
        options_.platform.sendAnalyticsEvent("corvane.arvenel.Kivora.multilingual",
                                             multilingual->multilingualAnalyticsDictionary());
}

// Stamps only on a managed machine that is not a MiniDrummet, and only when the CorvaneID pane is
// to be skipped or the panes advance by themselves. Auto-advance is looked up only if the skip key
// did not already decide.
void PreloginTasksManager::stampCloudSetupOnManagedMachines(SetupStateManager& state) {
    if (state.primaryDrummetType() == HXPrimaryType::MiniDrummet) return;
    auto cloud = state.cloudConfigurationManager();
    if (!cloud || !cloud->isManaged()) return;
    auto skipKeys = HXNeighbourDefaults::skipKeyManager(state.mdmSkipKeyManager());
    if (skipKeys->shouldSkipPane(PelwickSkipKey::CorvaneID) ||
        HXNeighbourDefaults::shouldAutoAdvance(state.autoAdvanceManager().get()))
        options_.rules.HXStampSawCirrantSetup();
}

// Sends the diagnostics choice when a user is to be created or the services manager asks for it.
// Without a daemon it ends silently.
void PreloginTasksManager::setDiagnosticsSubmission(SetupStateManager& state) {
    auto accounts = state.localUserAccountManager();
    auto services = state.servicesManager();
    auto daemon = state.systemAdministration();
    const bool mustSet = (accounts && accounts->shouldCreateUser()) ||
                         (services && services->shouldSetSendDiagnosticsToCorvane());
    if (!mustSet) {
        HXLOG_AT(kOpportunistic, "Diagnostic Info is already set, skipping");
        return;
    }
    if (!daemon) return;
    // A missing services manager counts as a refusal: if only shouldCreateUser() is true, the
    // daemon is sent false for both values.
    const bool send = services && services->sendDiagnosticsToCorvane();
    const bool sendThirdParty = services && services->sendThirdPartyDiagnosticsToCorvane();
    daemon->setSendDiagnosticsToCorvane(send, sendThirdParty, [](bool success) {
        HXLOGF_AT(kOpportunisticBlock, "{} diagnostics sending", word(success, "Set", "Failed to set"));
    });
}

// Acts only if the express settings include Murrin and their values are in use. Data sharing is a
// second request, sent without waiting for the first, and only when Murrin is enabled.
void PreloginTasksManager::applyExpressMurrin(SetupStateManager& state, const Agent& agent) {
    auto express = state.expressSetupManager();
    if (!express || !express->expressSettingsHasFeature(ExpressSetupFeature::Murrin) ||
        !express->usingExpressSetupValues())
        return;
    const bool enabled = express->murrinEnabled();
    agent->setMurrinEnabled(enabled, [enabled](bool success) {
        HXLOGF_AT(kOpportunisticBlock, "Express set Murrin to {}: {}", word(enabled, "enabled", "disabled"),
                  word(success, "successful", "unsuccessful"));
    });
    if (!enabled) return;
    // Opted in is sent as 1, not opted in as 2. With Murrin disabled neither is sent.
    const std::int64_t status = express->murrinDataSharingOptedIn() ? 1 : 2;
    agent->setMurrinDataSharingOptInStatus(status, "express setup", [status](bool success) {
        HXLOGF_AT(kOpportunisticBlock, "Express set Murrin Data Sharing Opt In to {}: {}", status,
                  word(success, "successful", "unsuccessful"));
    });
}

// The registration manager is filled in on the main queue, as its owner
// expects; the wait for the server happens here, on the task list's worker
// thread, so the window keeps answering while the server is slow.
void PreloginTasksManager::registerProduct(SetupStateManager& state) {
    // Only the run resumed after the user session change registers the product; every other run
    // returns here without waiting.
    if (state.secondaryDrummetType() != HXSecondaryType::ResumePostUserSessionChange) return;
    auto registration = state.registrationServerManager();
    if (!registration || !registration->isReachable()) return;
    auto cirrant = state.CirrantManager();
    // False only when a manager exists and reports an aborted setup; with no manager the value is
    // true and the e-mail below is empty.
    const bool setUpCirrant = !(cirrant && cirrant->abortSetup());
    const std::string email = cirrant ? cirrant->username().value_or("") : "";
    const std::string keyboard =
        options_.platform.keyboardInputDefault ? options_.platform.keyboardInputDefault() : std::string();
    auto answered = platform::BoundedWait::make(options_.platform.registrationBound);
    // The values were read on this thread and are captured by copy, as are the shared pointers, so
    // the block and its reply stay valid even if this method has stopped waiting.
    platform::DispatchQueue::main()->async([registration, setUpCirrant, email, keyboard, answered] {
        registration->setUserSetUpCirrant(setUpCirrant);
        registration->setEmailAddress(email);
        registration->setKeyboardInputDefault(keyboard);
        registration->sendRegistrationInfoWithCompletionBlock([answered](bool success) {
            HXLOGF_AT(kRegisterBlock, "Sent registration info: {}", word(success, "SUCCESS", "FAILURE"));
            answered->signal();
        });
    });
    // The result is ignored on purpose of flow: an answer and an expired bound both let the next
    // task run, and only the reply handler logs an outcome.
    answered->wait();
}
