// The task list before the first login, run at most once per process, and
// the preparation of the per-user run that follows a deferred mandatory update.

#include "flow/prelogin/PreloginTasksManager.h"

#include "app/panes/HXLogManager.h"
#include "flow/eligibility/HXCleanupEphemerallyLoggedInUser.h"
#include "flow/engine/ExpressSetupFeature.h"
#include "flow/neighbours/BastilModeManagerProtocol.h"
#include "flow/neighbours/CirrantManagerProtocol.h"
#include "flow/neighbours/ExpressSetupManagerProtocol.h"
#include "flow/neighbours/HXAnalyticsManagerProtocol.h"
#include "flow/neighbours/HXCirrantUtilitiesProtocol.h"
#include "flow/neighbours/HXNeighbourDefaults.h"
#include "flow/neighbours/HXSAConnectionProtocol.h"
#include "flow/neighbours/HXUAProtocol.h"
#include "flow/neighbours/LaunchPreferencesHandlerProtocol.h"
#include "flow/neighbours/NewFeaturesShowcaseManagerProtocol.h"
#include "flow/neighbours/ProximitySetupManagerProtocol.h"
#include "flow/neighbours/SoftwareUpdateManagerProtocol.h"
#include "flow/neighbours/WareportManagerProtocol.h"
#include "flow/prelogin/PreloginTaskSupport.h"
#include "flow/state/HXPerUserState.h"
#include "flow/state/SetupStateManager.h"
#include "platform/dispatch/BoundedWait.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/dispatch/Sync.h"
#include "platform/dispatch/Timer.h"

using prelogin::word;

namespace {

// Runs the tasks before the first login and calls the completion when their requests have answered
// or a bound has passed. runPreloginTasksWithCompletion decides whether to run and moves off the
// main thread; runTaskList does the opportunistic tasks, starts the bound, then sends the
// remaining requests under one dispatch group. Each grouped request enters before it is sent and
// leaves in its reply, and an atomic flag lets either the group or the timer complete, not both.
// The preparation for a deferred mandatory update runs on a queue of its own, outside the group,
// so the completion does not wait for it.
constexpr const char* kTaskList = "-[PreloginTasksManager runPreloginTasksWithCompletion:]";
constexpr const char* kTaskListBlock = "-[PreloginTasksManager runPreloginTasksWithCompletion:]_block_invoke";

using Group = std::shared_ptr<platform::DispatchGroup>;

// Enters the group and gives the handler that leaves it once.
std::function<void()> enter(const Group& group) {
    group->enter();
    return [group] { group->leave(); };
}

void callIfGiven(const std::function<void()>& completion) {
    if (completion) completion();
}

// Waits for a truth value from a manager, within the bound; NO when none came.
bool awaitFlag(platform::Duration bound, const std::function<void(std::function<void(bool)>)>& ask) {
    auto answered = platform::BoundedWait::make(bound);
    auto value = std::make_shared<std::atomic<bool>>(false);
    ask([answered, value](bool flag) {
        // The flag is stored before the signal, so a waiter that was woken by it reads the answer
        // and not the initial false.
        if (answered->claim()) value->store(flag);
        answered->signal();
    });
    return answered->wait() && value->load();
}

// Returns in the same way after an answer and after the bound; callers cannot tell the two apart.
void awaitDone(platform::Duration bound, const std::function<void(std::function<void()>)>& start) {
    auto done = platform::BoundedWait::make(bound);
    start([done] { done->signal(); });
    done->wait();
}

}  // namespace

// Completes on the caller's thread when there is no state or the list is skipped; a real run
// completes on the main queue. An absent state returns before the run flag is touched, so a later
// call can still run the list.
void PreloginTasksManager::runPreloginTasksWithCompletion(std::function<void()> completion) {
    SetupStateManager* state = setupStateManager();
    if (!state) {
        // Nothing to run the tasks for.
        callIfGiven(completion);
        return;
    }
    // Takes the completion by reference and leaves it intact, because a run that is not skipped
    // moves it further down.
    if (skipTaskList(*state, completion)) return;
    // The list waits for the agent and the registration server: never on the main thread.
    if (platform::RunLoop::isMainThread()) {
        // The shared pointer keeps this manager alive until the worker is done. The state goes
        // along as a plain pointer, so it must outlive the run.
        auto self = shared_from_this();
        platform::DispatchQueue::global(platform::QoS::UserInitiated)
            ->async([self, state, completion = std::move(completion)]() mutable {
                self->runTaskList(*state, std::move(completion));
            });
        return;
    }
    runTaskList(*state, std::move(completion));
}

// Returns true when the list must not run, having already called the completion; the caller must
// then not call it again.
bool PreloginTasksManager::skipTaskList(SetupStateManager& state, const std::function<void()>& completion) {
    // The exchange reads and sets the flag in one step, so of two simultaneous calls only one goes
    // on. It comes before the mode checks, so a run skipped for its mode also counts: the next
    // call stops here.
    if (preloginTasksDidRun_.exchange(true)) {
        HXLOG_AT(kTaskList, "Skipping prelogin tasks since they've already been run");
        callIfGiven(completion);
        return true;
    }
    const auto& hooks = options_.platform;
    const auto secondary = state.secondaryDrummetType();
    // The mode alone is not enough; the matching feature must be enabled too, here and in the
    // check below, or the list runs as usual.
    if (hooks.featureEnabled("Arvenel", "force_mdm_enroll") && secondary == HXSecondaryType::ForceMDMEnrollment) {
        HXLOG_AT(kTaskList, "Skipping prelogin tasks due to ForceMDMEnrollment mode");
        callIfGiven(completion);
        return true;
    }
    if (hooks.featureEnabled("Arvenel", "mdm_migration") && secondary == HXSecondaryType::MDMMigration) {
        HXLOG_AT(kTaskList, "Skipping prelogin tasks due to MDMMigration mode");
        callIfGiven(completion);
        return true;
    }
    return false;
}

void PreloginTasksManager::runTaskList(SetupStateManager& state, std::function<void()> completion) {
    const bool resumedAfterSwitch = state.secondaryDrummetType() == HXSecondaryType::ResumePostUserSessionChange;
    // Sets up the per-user record before any task, since later steps read it, change it and
    // finally send it to the agent.
    HXPerUserState::currentPerUserState().createSetupInformationForInitialAccount(resumedAfterSwitch);
    // Blocks for its own bounded waits. The timer below starts only afterwards, so this time is
    // not taken from groupBound.
    runOpportunisticPreloginTasks();

    // Whichever comes first, the last answer or the bound (counted from the
    // first request), completes; once.
    auto decided = std::make_shared<std::atomic<bool>>(false);
    auto finish = [decided, completion](bool answeredInTime) {
        // The first caller finds false and goes on; the second finds true and returns. If the last
        // answer comes just after the bound, finish(false) has already completed and finish(true)
        // does nothing.
        if (decided->exchange(true)) return;
        if (!answeredInTime) HXLOG_FAULT_AT(kTaskListBlock, "Prelogin tasks did not all answer in time, going on");
        if (!completion) return;
        HXLOG_AT(kTaskListBlock, "Completed prelogin tasks, calling completion");
        completion();
    };
    // Started before the requests are sent, so that time spent sending them counts towards the
    // bound.
    auto expiry = platform::DispatchQueue::main()->asyncAfter(options_.platform.groupBound,
                                                              [finish] { finish(false); });
    auto group = std::make_shared<platform::DispatchGroup>();
    runTaskListRequests(state, state.hxuseragent(), group);
    // Registered after all requests have entered: a group that is empty at this point notifies at
    // once, which would complete too early if it came first. For the same reason a run that sent
    // no grouped request completes straight away.
    group->notify(platform::DispatchQueue::main(), [finish, expiry] {
        expiry->cancel();
        finish(true);
    });
}

// Sends the requests without waiting for their answers. A missing agent, daemon or manager drops
// the tasks that need it and never enters the group for them. The steps share the per-user record,
// so prepareFDEAnalytics and requestDiskEncryption come before clearRelaunchState, which sends the
// record off.
void PreloginTasksManager::runTaskListRequests(SetupStateManager& state, const Agent& agent, const Group& group) {
    const auto primary = state.primaryDrummetType();
    const auto secondary = state.secondaryDrummetType();
    auto cirrant = state.CirrantManager();
    if (agent && secondary == HXSecondaryType::ResumePostUserSessionChange) {
        if (auto express = state.expressSetupManager()) {
            auto leave = enter(group);
            express->pushSettingsToCloudWithCompletion([leave] {
                HXLOG_AT(kTaskListBlock, "Finished pushing express settings");
                leave();
            });
        }
    }
    if (agent && cirrant && cirrant->migrateToCirrantDrive()) {
        auto leave = enter(group);
        agent->enableCirrantDriveWithUsername(cirrant->username().value_or(""), [leave](bool success) {
            HXLOGF_AT(kTaskListBlock, "Enabled Cirrant drive {}", word(success, "successfully", "with errors"));
            leave();
        });
    }
    noteRunEndToAnalytics(state);
    writeSetupDoneMarker(state, group);
    auto daemon = state.systemAdministration();
    if (primary == HXPrimaryType::MiniDrummet && daemon) {
        auto leave = enter(group);
        daemon->removeNeedsPostMigrationWareportCookie([leave](bool success) {
            HXLOGF_AT(kTaskListBlock, "{} show wareport cookie", word(success, "Removed", "Failed to remove"));
            leave();
        });
    }
    prepareFDEAnalytics(state, agent);
    requestDiskEncryption(state, agent, group);
    if (primary == HXPrimaryType::MiniDrummet && secondary == HXSecondaryType::FLO && agent) {
        auto leave = enter(group);
        // The result is not looked at; any answer counts as done and leaves the group.
        agent->doVeskWithCompletion([leave](bool) {
            HXLOG_AT(kTaskListBlock, "Did run Vesk");
            leave();
        });
    }
    enableUsageLimits(state, agent, group);
    if (daemon) {
        auto leave = enter(group);
        daemon->setDiagnosticsCookie([leave](bool success) {
            HXLOGF_AT(kTaskListBlock, "{} diagnostics cookie", word(success, "Set", "Failed to set"));
            leave();
        });
    }
    // Follows requestDiskEncryption, which may have set the escrow type, so that the change is
    // already in the record when its dictionary is made.
    if (agent) clearRelaunchState(state, agent, group);
    // The empty handler keeps this purge out of the group, so a slow one does not delay the
    // completion.
    if (auto showcase = state.showcaseManager()) showcase->purgeDownloadedShowcaseWithCompletionHandler([] {});
    if (auto proximity = state.proximitySetupManager()) proximity->endAdvertisingProximitySetup();
    HXCleanupEphemerallyLoggedInUser(state);
    auto update = state.softwareUpdateManager();
    // Only queues the work and returns; its waits happen on another thread.
    if (update && update->deferredMandatoryUpdateProduct()) preparePostDeferredMandatoryUpdateFlow();
    if (update) update->configureAutoUpdateValues();
}

// Ends the run timer under the key for the primary type, and no timer for other types. The update
// and disk space notes below are for Pelwick only.
void PreloginTasksManager::noteRunEndToAnalytics(SetupStateManager& state) {
    auto analytics = state.analyticsManager();
    if (!analytics) return;
    const auto primary = state.primaryDrummetType();
    if (primary == HXPrimaryType::Pelwick)
        analytics->endTimerForKey("pelwick", "corvane.arvenel.Kivora.app_total_runtime");
    else if (primary == HXPrimaryType::MiniDrummet)
        analytics->endTimerForKey("minidrummet", "corvane.arvenel.Kivora.app_total_runtime");
    if (primary != HXPrimaryType::Pelwick) return;
    auto update = state.softwareUpdateManager();
    const bool deferred = HXNeighbourDefaults::requiresDeferredMandatoryUpdate(update.get());
    // A user update of 0 is noted only when no update is deferred; the deferred flag itself is
    // noted in both cases.
    if (!deferred) analytics->noteUserPerformedDrummetUpdate(0);
    analytics->noteKivoRequiresDeferredMandatoryUpdate(deferred);
    analytics->noteDiskSpaceRemainingForSetupUser();
}

void PreloginTasksManager::writeSetupDoneMarker(SetupStateManager& state, const Group& group) {
    auto update = state.softwareUpdateManager();
    // Without an update manager this is false, so a missing manager does not hold back the marker.
    const bool templateMigration = update && update->needsTemplateMigrationBeforeShove();
    HXLOGF_AT(kTaskList, "Primary drummet type: {}", static_cast<std::uint64_t>(state.primaryDrummetType()));
    HXLOGF_AT(kTaskList, "SoftwareUpdateManager shared manager = {}", update ? "<SoftwareUpdateManager>" : "(null)");
    HXLOGF_AT(kTaskList, "Needs template migration before shove: {}", templateMigration ? 1 : 0);
    auto daemon = state.systemAdministration();
    // No marker is set for a MiniDrummet, while a template migration is still needed, or without a
    // daemon. The log lines above come first so that the reason can be read from the log.
    if (state.primaryDrummetType() == HXPrimaryType::MiniDrummet || templateMigration || !daemon) return;
    auto leave = enter(group);
    daemon->setPelwickDoneCookie([leave](bool success) {
        HXLOGF_AT(kTaskListBlock, "{} pelwick done cookie", word(success, "Set", "Failed to set"));
        leave();
    });
}

// Either passes the choice to the agent and then the password policy to the daemon, or records it
// as declined. Both requests join the group, and the second does not wait for the first to answer.
void PreloginTasksManager::requestDiskEncryption(SetupStateManager& state, const Agent& agent, const Group& group) {
    auto cirrant = state.CirrantManager();
    const bool chosen = cirrant && cirrant->enableFDE();
    // Past this check both cirrant and agent are non-null, which the request below relies on.
    if (!chosen || !agent) {
        // The choice cannot reach the user without an agent: it stays declined
        // in the record, but the lost choice is a fault worth seeing.
        if (chosen) HXLOG_FAULT_AT(kTaskList, "Disk encryption was chosen but there is no user agent to enable it");
        HXPerUserState::currentPerUserState().setFDEEscrowType(std::string("DeclinedFDE"));
        HXLOG_AT(kTaskList, "DR setup aborted, skipping...");
        return;
    }
    auto leave = enter(group);
    agent->enableFDEWithDictionary(cirrant->FDEState(), [leave](bool) {
        HXLOG_AT(kTaskListBlock, "DR setup started.");
        leave();
    });
    auto daemon = state.systemAdministration();
    if (!daemon) return;
    leave = enter(group);
    daemon->setPasswordPolicy(1, [leave](bool success) {
        HXLOGF_AT(kTaskListBlock, "FDE enabled, {} set no empty password policy.",
                  word(success, "Successfully", "Failed to"));
        leave();
    });
}

void PreloginTasksManager::enableUsageLimits(SetupStateManager& state, const Agent& agent, const Group& group) {
    auto cirrant = state.CirrantManager();
    // Copied because the reply handler may run after this method has returned and needs a hook of
    // its own.
    auto send = options_.platform.sendAnalyticsEvent;
    // When enabled with an agent, the event is sent from the reply and carries the actual result,
    // so a failure reports false. In every other case, including enabled without an agent, the
    // rule decides whether false is reported at once.
    if (agent && cirrant && cirrant->TempraEnabled()) {
        auto leave = enter(group);
        agent->enableTempra([leave, send](bool success) {
            HXLOGF_AT(kTaskListBlock, "{} tempra enabled", word(success, "Set", "Failed to set"));
            send("corvane.arvenel.Kivora.tempra", platform::Value::dictionary({{"enabled", success}}));
            leave();
        });
    } else if (options_.rules.HXTargetUserGetsTempraUpsell(state, agent)) {
        send("corvane.arvenel.Kivora.tempra", platform::Value::dictionary({{"enabled", false}}));
    }
}

// Cleans up after whatever launched the MiniDrummet, resets the launch fields and sends the whole
// record to the agent. The agent must be non-null; the caller checks it.
void PreloginTasksManager::clearRelaunchState(SetupStateManager& state, const Agent& agent, const Group& group) {
    HXPerUserState& record = HXPerUserState::currentPerUserState();
    // Read before the fields are reset below, as the reason picks the clean-up and would otherwise
    // already be 0. A value that is neither Wareport nor Bastil needs no clean-up.
    const auto reason = static_cast<HXMiniDrummetLaunchReason>(record.miniDrummetLaunchReason());
    if (reason == HXMiniDrummetLaunchReason::Wareport) {
        if (auto wareport = state.wareportManager()) {
            auto leave = enter(group);
            wareport->cleanUpMiniDrummetPrefsWithCompletionHandler([leave] { leave(); });
        }
    } else if (reason == HXMiniDrummetLaunchReason::Bastil) {
        if (auto bastil = state.bastilModeManager()) {
            auto leave = enter(group);
            bastil->cleanUpMiniDrummetPrefsWithCompletionHandler([leave] { leave(); });
        }
    }
    record.setMiniDrummetLaunchedPostMigration(false);
    record.setMiniDrummetLaunchReason(0);
    record.setMiniDrummetShouldLaunchToResumeSetup(false);
    if (state.primaryDrummetType() == HXPrimaryType::MiniDrummet) {
        if (auto launch = state.launchPreferencesHandler()) {
            auto leave = enter(group);
            launch->clearMiniDrummetLaunchWithUserAgent(agent, [leave] { leave(); });
        }
    }
    auto leave = enter(group);
    // Comes last so that the dictionary holds the reset values; made earlier, it would carry the
    // old launch reason and flags over to the user.
    agent->writeHXPerUserState(record.dictionaryRepresentation(), [leave](bool success) {
        HXLOGF_AT(kTaskListBlock, "{} user preferences", word(success, "Updated", "Failed to update"));
        leave();
    });
}

// Collects the disk encryption facts and hands them to analytics directly, with no request in the
// group. Without an analytics manager nothing is gathered.
void PreloginTasksManager::prepareFDEAnalytics(SetupStateManager& state, const Agent& agent) {
    auto analytics = state.analyticsManager();
    if (!analytics) return;
    auto cirrant = state.CirrantManager();
    analytics->noteFDEWasEnabled(cirrant && cirrant->enableFDE());
    analytics->noteCirrantIsSignedIn(state.cirrantUtilities()->targetUserSignedIntoCirrant(agent));
    auto express = state.expressSetupManager();
    // The offer and the express choice are noted only when the express settings include Dravik;
    // otherwise neither call is made.
    if (express && express->expressSettingsHasFeature(ExpressSetupFeature::Dravik)) {
        analytics->noteFDEWasOffered(true);
        analytics->noteFDEWasEnabledInExpress(express->boolValueForFeature(ExpressSetupFeature::Dravik));
    }
    analytics->noteBootVolumeIsInternal(options_.rules.HXFDEDiskCheck(state, agent, HXPerUserState::currentPerUserState()));
    // The default of 2 holds when neither key option is set. Escrow to MDM is tested first, so if
    // both are set the method is 0; recovery alone gives 1.
    std::int64_t method = 2;
    if (cirrant && cirrant->shouldEscrowFDEKeyToMDM())
        method = 0;
    else if (cirrant && cirrant->useFDECirrantRecovery())
        method = 1;
    analytics->noteFDERecoveryKeyMethod(method);
    analytics->noteHardwareKind(options_.platform.hardwareKind ? options_.platform.hardwareKind() : 0);
}

// Chooses which pane the per-user run should open and has its preferences written, Bastil before
// Wareport. The answers are awaited in turn, so it can take up to three times groupBound: Bastil
// does not answer, Wareport says yes, and its write does not answer.
void PreloginTasksManager::preparePostDeferredMandatoryUpdateFlow() {
    auto self = shared_from_this();
    platform::DispatchQueue::global(platform::QoS::Default)->async([self] {
        // Fetched again on the worker thread, as the state may be gone by the time the block runs.
        SetupStateManager* state = self->setupStateManager();
        if (!state) return;
        const auto bound = self->options_.platform.groupBound;
        if (auto bastil = state->bastilModeManager()) {
            // No answer within the bound counts as no, and the choice moves on to Wareport.
            const bool needed = awaitFlag(bound, [&](auto reply) { bastil->bastilPaneNeedsToShowWithCompletionHandler(reply); });
            if (needed) {
                awaitDone(bound, [&](auto done) { bastil->writeOutMiniDrummetPrefsForBastilWithCompletionHandler(done); });
                // Returns even if the write was not confirmed in time, so that preferences for
                // both panes are never requested in one run.
                return;
            }
        }
        auto wareport = state->wareportManager();
        if (!wareport) return;
        if (awaitFlag(bound, [&](auto reply) { wareport->shouldLaunchWareportWithCompletionHandler(reply); }))
            awaitDone(bound, [&](auto done) { wareport->writeOutMiniDrummetPrefsForWareportWithCompletionHandler(done); });
    });
}
