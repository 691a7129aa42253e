// The hub's buttons and its pane state machine.

#include "app/panes/HXLogManager.h"
#include "app/panes/PelwickStrings.h"
#include "flow/neighbours/HXAnalyticsManagerProtocol.h"
#include "flow/neighbours/HXNeighbourDefaults.h"
#include "flow/neighbours/ManagedMigrationConfigurationProtocol.h"
#include "flow/neighbours/MigrationTypes.h"
#include "flow/neighbours/SoftwareUpdateManagerProtocol.h"
#include "migration/hub/WelcomeController.h"
#include "platform/dispatch/DispatchQueue.h"

#include <fmt/format.h>

namespace {

// Whether a source record says it is reached over the network.
bool isNetworkSource(const std::optional<platform::Value>& system) {
    // No record, no "Network" entry and a false entry all count as not being a network source.
    const platform::Value* network = system ? system->find("Network") : nullptr;
    return network && network->truthValue();
}

}  // namespace

// --- Buttons

MigrationHubHost::ButtonAction WelcomeController::action(void (WelcomeController::*member)()) {
    // The closure holds the hub weakly, so a button still set in the host neither keeps the hub
    // alive nor calls into one that is gone.
    return [weak = weak_from_this(), member] {
        if (auto hub = weak.lock()) ((*hub).*member)();
    };
}

// Like action(), but notes the mode before the member runs. Each click is noted, even one that the
// member then handles without leaving the pane.
MigrationHubHost::ButtonAction WelcomeController::actionWithAnalytics(std::int64_t mode,
                                                                     void (WelcomeController::*member)()) {
    return [weak = weak_from_this(), member, mode] {
        auto hub = weak.lock();
        if (!hub) return;
        hub->noteAnalytics(mode);
        ((*hub).*member)();
    };
}

void WelcomeController::noteAnalytics(std::int64_t mode) {
    if (!deps_.analytics) return;
    deps_.analytics->noteUserSelectedPelwickMigrationMode(mode);
    auto config = managedMigrationConfig();
    // The type is 3 when a configuration exists and is managed, and 2 otherwise, which includes
    // having no configuration.
    deps_.analytics->noteManagedMigrationConfigurationType(config && config->isManaged() ? 3 : 2);
}

void WelcomeController::setupAllButtons() {
    // Queued even when already on the main thread, so the buttons are set for the pane that is
    // current when the block runs, not the one at the time of the call.
    platform::DispatchQueue::main()->async([weak = weak_from_this()] {
        auto hub = weak.lock();
        if (!hub || hub->tornDown_) return;
        hub->setupCancelButton();
        hub->setupAlternateButton();
        hub->setupLeftButton();
        hub->setupRightButton();
    });
}

// The order of the branches matters, as the source pane appears in two of them. Outside Pelwick
// and not resuming, that pane matches neither and Cancel is hidden; setupLeftButton gives it a
// Back button instead.
void WelcomeController::setupCancelButton() {
    auto host = host_.lock();
    if (!host) return;
    const MigrationPaneID pane = currentPaneID_;
    const bool resuming = isInPostInlineSUFlow();
    if (pane == MigrationPaneWelcome) {
        // Inside this setup program the button leaves the migration, and
        // setup goes on (the host's quitMigration): it says so.
        host->setAssistantCancelButtonTitle(
            PelwickStrings::localized(isOriginatingAppPelwick_ ? "NOT_NOW_BUTTON" : "QUIT_BUTTON"));
        host->setAssistantCancelButtonHidden(false);
        host->setAssistantCancelButtonAction(action(&WelcomeController::pressedCancelButton));
    } else if (pane == MigrationPaneChooseSystem && resuming && !isOriginatingAppPelwick_) {
        host->setAssistantCancelButtonTitle(PelwickStrings::localized("QUIT_BUTTON"));
        host->setAssistantCancelButtonHidden(false);
        host->setAssistantCancelButtonAction(
            actionWithAnalytics(MigrationModeNoneAfterKivo, &WelcomeController::pressedCancelButton));
    } else if (pane == MigrationPaneChooseSystem && isOriginatingAppPelwick_) {
        host->setAssistantCancelButtonTitle(PelwickStrings::localized("NOT_NOW_BUTTON"));
        host->setAssistantCancelButtonHidden(false);
    } else if (pane == MigrationPanePairing && isOriginatingAppPelwick_) {
        host->setAssistantCancelButtonTitle(PelwickStrings::localized("NOT_NOW_BUTTON"));
        host->setAssistantCancelButtonHidden(false);
        host->setAssistantCancelButtonAction(action(&WelcomeController::pressedCancelButton));
    } else {
        host->setAssistantCancelButtonHidden(true);
    }
}

void WelcomeController::setupAlternateButton() {
    auto host = host_.lock();
    if (!host) return;
    auto sourceSelection = controllerForPane(MigrationPaneChooseSystem);
    // Connection details are offered on the progress pane for a source chosen from the Kivo
    // sources and reached over the network, and not when progress was resumed after a reboot. The
    // source pane's controller has to be still alive, since the chosen system is read from it.
    const bool offer = currentPaneID_ == MigrationPaneProgress && finalOptionSelected_ == WelcomeChoice::FromKivoSources &&
                       !isProceedingToProgressPanePostReboot_ && sourceSelection &&
                       isNetworkSource(sourceSelection->finalSystemSelected());
    if (!offer) {
        // Forgets the readiness of the last sheet, so a later progress pane starts with the button
        // disabled until its own sheet is built.
        connectionDetailsReady_ = false;
        host->setAssistantAlternateButtonHidden(true);
        return;
    }
    shouldSetupForAlternateButton_ = true;
    host->setAssistantAlternateButtonTitle(PelwickStrings::localized("CONN_DETS_BUTTON_TITLE"));
    host->setAssistantAlternateButtonHidden(false);
    // Pressable once the progress pane has built its sheet (enableAlternateButton).
    host->setAssistantAlternateButtonEnabled(connectionDetailsReady_);
    host->setAssistantAlternateButtonAction(action(&WelcomeController::pressedAlternateButton));
}

void WelcomeController::enableAlternateButton(bool enabled) {
    if (!shouldSetupForAlternateButton_ || currentPaneID_ != MigrationPaneProgress) return;
    // Remembered as well as applied, because setupAlternateButton may run again on this pane and
    // would otherwise disable a button that is already usable.
    connectionDetailsReady_ = enabled;
    if (auto host = host_.lock()) host->setAssistantAlternateButtonEnabled(enabled);
}

// Back is the hub's own on the pairing, customise and serving panes, and on the source pane when
// the migration was started outside Pelwick and isn't resuming. On the source pane while resuming,
// and on panes not named here, it is off.
void WelcomeController::setupLeftButton() {
    auto host = host_.lock();
    if (!host) return;
    const MigrationPaneID pane = currentPaneID_;
    const bool resuming = isInPostInlineSUFlow();
    if (pane == MigrationPanePairing || pane == MigrationPaneCustomize || pane == MigrationPaneToAnotherKivo ||
        (pane == MigrationPaneChooseSystem && !resuming && !isOriginatingAppPelwick_)) {
        host->setAssistantPreviousButtonEnabled(true);
        host->setAssistantPreviousButtonAction(action(&WelcomeController::pressedLeftButton));
    } else if (pane == MigrationPaneChooseSystem && !resuming) {
        // The host's own Back leaves the migration panes.
        host->setAssistantPreviousButtonEnabled(true);
        host->setAssistantPreviousButtonAction({});
    } else {
        // Clearing the action gives Back to the host, which enables it: the
        // pane's own disabling has to come after.
        host->setAssistantPreviousButtonAction({});
        host->setAssistantPreviousButtonEnabled(false);
    }
}

// Sets Next from the current pane alone, so it can be called again at any time. That also undoes a
// state set from elsewhere: setControlsEnabled(true) ends here, and on the pairing, serving and
// update panes the button goes back to disabled.
void WelcomeController::setupRightButton() {
    auto host = host_.lock();
    if (!host) return;
    const std::string continueTitle = PelwickStrings::localized("CONTINUE_BUTTON");
    auto right = action(&WelcomeController::pressedRightButton);
    switch (currentPaneID_) {
        case MigrationPaneWelcome:
        case MigrationPaneCustomize:
        case MigrationPaneError:
            host->setAssistantNextButtonEnabled(true);
            host->setAssistantNextButtonTitle(continueTitle);
            host->setAssistantNextButtonAction(right);
            break;
        case MigrationPaneChooseSystem:
            host->setAssistantNextButtonEnabled(true);
            host->setAssistantNextButtonTitle(continueTitle);
            host->setAssistantNextButtonAction(actionWithAnalytics(MigrationModeFromKivo, &WelcomeController::pressedRightButton));
            break;
        case MigrationPanePairing:
            host->setAssistantNextButtonEnabled(false);
            host->setAssistantNextButtonTitle(continueTitle);
            host->setAssistantNextButtonAction(actionWithAnalytics(MigrationModeFromWindows, &WelcomeController::pressedRightButton));
            break;
        case MigrationPaneProgress:
            host->setAssistantNextButtonEnabled(true);
            // On the progress pane Next is the Cancel button; proceedFromProgressPane tells a
            // cancel from a finished migration by progressDone().
            host->setAssistantNextButtonTitle(PelwickStrings::localized("CANCEL_BUTTON"));
            host->setAssistantNextButtonAction(right);
            break;
        case MigrationPaneDone: {
            // A missing hasAdminUsers callback counts as no administrator, so under Pelwick the
            // title is then Continue and not Done.
            const bool noAdminYet = isOriginatingAppPelwick_ && !(deps_.hasAdminUsers && deps_.hasAdminUsers());
            host->setAssistantNextButtonTitle(PelwickStrings::localized(noAdminYet ? "CONTINUE_BUTTON" : "BUTTON_DONE"));
            host->setAssistantNextButtonAction(right);
            break;
        }
        case MigrationPaneToAnotherKivo:
        case MigrationPaneUpdateSystem:
            host->setAssistantNextButtonEnabled(false);
            host->setAssistantNextButtonTitle(continueTitle);
            host->setAssistantNextButtonAction(right);
            break;
        case MigrationPaneRestart:
            host->setAssistantNextButtonEnabled(true);
            host->setAssistantNextButtonTitle(PelwickStrings::localized("RESTART_BUTTON"));
            host->setAssistantNextButtonAction(right);
            break;
        default:
            host->setAssistantNextButtonEnabled(false);
            host->setAssistantNextButtonAction({});
            break;
    }
}

// --- Clicks

void WelcomeController::pressedCancelButton() {
    auto host = host_.lock();
    if (currentPaneID_ == MigrationPaneWelcome) {
        // The lock is requested before the host is asked to quit.
        lockSystem();
        if (host) host->quitMigration();
    } else if (currentPaneID_ == MigrationPaneChooseSystem) {
        if (host) host->quitMigration();
    } else {
        HXLOG_AT("-[WelcomeController pressedCancelButton]", "Cancel button: no action!");
    }
}

void WelcomeController::pressedAlternateButton() {
    if (currentPaneID_ != MigrationPaneProgress) {
        HXLOG_AT("-[WelcomeController pressedAlternateButton]", "Alternate button: no action!");
        return;
    }
    // Looked up, not created: the sheet belongs to a running progress pane, and a fresh controller
    // would have no connection to show.
    auto progress = controllerForPane(MigrationPaneProgress);
    if (!progress) {
        HXLOG_AT("-[WelcomeController pressedAlternateButton]",
                 "ERROR: Progress Pane: Alternate button pressed: Progress controller is nil");
        return;
    }
    progress->displayConnectionDetailsSheet();
    if (auto host = host_.lock()) host->setAssistantPreviousButtonEnabled(false);
}

// One step back. Cases that only choose a destination fall through to moveTo(next) at the end; a
// pane that handles the click itself returns early. Panes left this way are exited and dropped, so
// a later visit builds them anew, except the source pane, whose controller is kept.
void WelcomeController::pressedLeftButton() {
    MigrationPaneID next = 0;
    switch (currentPaneID_) {
        case MigrationPaneChooseSystem: {
            auto selection = controllerForPane(MigrationPaneChooseSystem);
            // A false result from the pane means it has used up the click. A pane that doesn't
            // implement the operation isn't asked, and the hub goes straight back to the welcome
            // pane.
            if (selection && selection->implements(MigrationPaneOperation::PressedLeftButton) &&
                !selection->pressedLeftButton())
                return;  // the pane stepped back within itself
            exitPane(MigrationPaneChooseSystem);
            next = MigrationPaneWelcome;
            break;
        }
        case MigrationPanePairing: {
            // The pairing pane hears of the click first, while it is still the current pane and
            // its controller exists.
            if (auto pairing = controllerForPane(MigrationPanePairing)) pairing->pressedLeftButton();
            exitPane(MigrationPanePairing);
            dropController(MigrationPanePairing);
            // Balances the acquirePowerAssertions made in proceedFromPane1 when the pairing pane
            // was entered.
            if (auto host = host_.lock()) host->releasePowerAssertions();
            next = MigrationPaneWelcome;
            break;
        }
        case MigrationPaneCustomize: {
            auto customize = controllerForPane(MigrationPaneCustomize);
            // While passwords are being collected, Back belongs to the customise pane and the hub
            // stays where it is.
            if (customize && customize->isCollectingPasswords()) {
                customize->pressedLeftButton();
                return;
            }
            exitPane(MigrationPaneCustomize);
            // Dropping it matters for the way forward: proceed() reuses an existing customise
            // controller, so one left here would still be built on the earlier source after
            // another was chosen.
            dropController(MigrationPaneCustomize);
            // proceed() leaves the pairing controller alive when it moves on to the customise
            // pane, so finding one here shows which way the person came. With it, pairing is
            // undone too and Back goes to the welcome pane; without it, to the source pane.
            if (auto pairing = controllerForPane(MigrationPanePairing)) {
                pairing->pressedLeftButton();
                exitPane(MigrationPanePairing);
                dropController(MigrationPanePairing);
                next = MigrationPaneWelcome;
            } else {
                next = MigrationPaneChooseSystem;
            }
            break;
        }
        case MigrationPaneProgress:
            exitPane(MigrationPaneProgress);
            dropController(MigrationPaneProgress);
            next = MigrationPaneCustomize;
            break;
        case MigrationPaneToAnotherKivo:
            exitPane(MigrationPaneToAnotherKivo);
            dropController(MigrationPaneToAnotherKivo);
            next = MigrationPaneWelcome;
            break;
        case MigrationPaneUpdateSystem:
            // The update failed (its records are already undone): the person
            // chooses a source again rather than staying on a page whose
            // buttons are all disabled.
            exitPane(MigrationPaneUpdateSystem);
            dropController(MigrationPaneUpdateSystem);
            // Returns instead of falling through, because next is still 0 and the called method
            // does its own move.
            proceedToSourceSelectionPane();
            return;
        default:
            HXLOG_AT("-[WelcomeController pressedLeftButton]", "Left button: no action!");
            return;
    }
    moveTo(next);
    showNewTemplate();
}

void WelcomeController::pressedRightButton() {
    const MigrationPaneID pane = currentPaneID_;
    // After a daemon crash Next leads to the summary from wherever the person is. The error and
    // done panes are let through, since otherwise Next could no longer get from the error pane to
    // the done pane, or quit from there.
    if (daemonCrashed_ && pane != MigrationPaneError && pane != MigrationPaneDone) {
        proceedToSummaryPane();
        return;
    }
    switch (pane) {
        case MigrationPaneWelcome:
            // Checked before the Pelwick test, so serving another Kivo is allowed from this pane
            // whoever started the migration.
            if (finalOptionSelected_ == WelcomeChoice::ToAnotherKivo) {
                finalModeSelected_ = MigrationModeToKivo;
                unlockSystemAndProceedIfNeeded(true);
            } else if (isOriginatingAppPelwick_) {
                HXLOG_FAULT_AT("-[WelcomeController pressedRightButton]",
                               "Should never see the welcome pane in pelwick initiated migrations");
            } else {
                // Returns at once. The move off the welcome pane happens when the unlock succeeds,
                // or straight away if it isn't supported or was already done.
                unlockSystemAndProceedIfNeeded(true);
            }
            break;
        case MigrationPaneChooseSystem: {
            auto selection = controllerForPane(MigrationPaneChooseSystem);
            // With no system chosen yet, the click goes to the pane, which handles it within
            // itself. Once there is one, the proximity broadcast is ended before moving on.
            if (selection && !selection->finalSystemSelected()) {
                selection->pressedRightButton();
                break;
            }
            proximityHandler_->endBroadcastForMigration();
            proceedToNextPane();
            break;
        }
        case MigrationPanePairing:
        case MigrationPaneProgress:
        case MigrationPaneError:
            proceedToNextPane();
            break;
        case MigrationPaneCustomize:
            // If the customise pane isn't ready to proceed, or has no controller, the click does
            // nothing.
            if (auto customize = controllerForPane(MigrationPaneCustomize); customize && customize->canProceed())
                proceedToNextPane();
            break;
        case MigrationPaneDone:
            // Quitting is refused while a deferred mandatory update waits. When a restart is due
            // as well, proceedFromProgressPane hands that case to the host, which goes on past the
            // migration panes.
            if (!deferredMandatoryUpdatePending()) {
                if (auto host = host_.lock()) host->quitMigration();
            } else {
                HXLOG_FAULT_AT("-[WelcomeController pressedRightButton]",
                               "Done button invoked despite deferred mandatory udpate being needed. Ignoring.");
            }
            break;
        case MigrationPaneToAnotherKivo:
            if (auto serving = controllerForPane(MigrationPaneToAnotherKivo)) serving->pressedRightButton();
            break;
        case MigrationPaneRestart:
            if (auto restart = controllerForPane(MigrationPaneRestart)) restart->restartNow();
            break;
        default:
            HXLOG_AT("-[WelcomeController pressedRightButton]", "Right button: no action!");
            break;
    }
}

bool WelcomeController::deferredMandatoryUpdatePending() const {
    // Without a software update manager nothing counts as pending.
    return deps_.softwareUpdate && deps_.softwareUpdate->deferredMandatoryUpdateProduct().has_value();
}

// --- The pane state machine

void WelcomeController::proceed() {
    if (tornDown_) return;
    HXLOGF_AT("-[WelcomeController proceed]", "Preparing to move on from {}", transformer_.nameForPaneID(currentPaneID_));
    switch (currentPaneID_) {
        case MigrationPaneWelcome:
            proceedFromPane1();
            break;
        case MigrationPaneChooseSystem:
        case MigrationPanePairing: {
            const MigrationPaneID from = currentPaneID_;
            // Usually reached twice for one click. The first pass finds no customise controller,
            // builds it below and leaves the person on the present pane; the second, once that
            // pane is ready, finds it and moves. The present pane isn't exited before then.
            if (controllerForPane(MigrationPaneCustomize)) {
                exitPane(from);
                moveTo(MigrationPaneCustomize);
                showNewTemplate();
                break;
            }
            auto chooser = controllerForPane(from);
            std::optional<platform::Value> system;
            // The source pane and the pairing pane report the chosen system through different
            // methods. With no controller, the customise pane is built with no system.
            if (chooser) system = from == MigrationPaneChooseSystem ? chooser->finalSystemSelected() : chooser->pairedSystem();
            // The customise pane calls back when it is ready; the first branch then runs.
            makeController(MigrationPaneCustomize, std::move(system));
            break;
        }
        case MigrationPaneCustomize:
            // The licence comes before anything on this pane is exited, because a refusal acts as
            // a click on Back from here. On agreement termsWasShown_ becomes true, so the next
            // pass skips this block: first true and not shown, a side trip; then true and shown,
            // on to progress.
            if (isOriginatingAppPelwick_ && shouldShowTerms_ && !termsWasShown_) {
                sideTripTo(SideTripLicence);
                break;
            }
            if (auto customize = controllerForPane(MigrationPaneCustomize)) {
                // The request is submitted after the terms were agreed to, and while the customise
                // pane hasn't been exited yet.
                if (isOriginatingAppPelwick_ && shouldShowTerms_) customize->submitRequest();
                exitPane(MigrationPaneCustomize);
            }
            moveTo(MigrationPaneProgress);
            makeController(MigrationPaneProgress);
            showNewTemplate();
            break;
        case MigrationPaneProgress:
            proceedFromProgressPane();
            break;
        case MigrationPaneError:
            moveTo(MigrationPaneDone);
            makeController(MigrationPaneDone);
            showNewTemplate();
            break;
        case MigrationPaneToAnotherKivo:
            makeController(MigrationPaneProgress);
            moveTo(MigrationPaneProgress);
            showNewTemplate();
            break;
        case MigrationPaneUpdateSystem:
            // The update pane is finished for good here, so it is exited and dropped before the
            // restart pane takes over.
            exitPane(MigrationPaneUpdateSystem);
            dropController(MigrationPaneUpdateSystem);
            moveTo(MigrationPaneRestart);
            ensureController(MigrationPaneRestart);
            showNewTemplate();
            break;
        default:
            break;
    }
}

void WelcomeController::proceedFromPane1() {
    switch (finalOptionSelected_) {
        case WelcomeChoice::ToAnotherKivo: {
            // The serving pane's controller is needed before the pane is shown, as it is the one
            // that can tell whether this Kivo may be a source. The person stays on the welcome
            // pane until it answers.
            auto serving = ensureController(MigrationPaneToAnotherKivo);
            if (!serving) return;
            serving->getErrorForCanThisKivoBeAValidSource([weak = weak_from_this()](std::uint64_t code) {
                platform::DispatchQueue::main()->async([weak, code] {
                    auto hub = weak.lock();
                    if (!hub || hub->tornDown_) return;
                    // 0 means it can serve. Any other code is passed on as the alert's code.
                    if (code == 0)
                        hub->proceedToToAnotherKivoPane();
                    else
                        hub->displayAlertOwingTo(code);
                });
            });
            break;
        }
        case WelcomeChoice::FromKivoSources:
            finalModeSelected_ = MigrationModeFromKivo;
            moveTo(MigrationPaneChooseSystem);
            ensureController(MigrationPaneChooseSystem);
            showNewTemplate();
            break;
        case WelcomeChoice::FromWindows: {
            finalModeSelected_ = MigrationModeFromWindows;
            // A missing callback counts as not downloaded.
            const bool downloaded =
                deps_.deferredMandatoryUpdateDownloadCompleted && deps_.deferredMandatoryUpdateDownloadCompleted();
            // The side trip is needed only while a required update hasn't been downloaded:
            // required and downloaded goes on, as does not required. A forward return starts again
            // from the welcome pane.
            if (HXNeighbourDefaults::requiresDeferredMandatoryUpdate(deps_.updateRequirements.get()) && !downloaded) {
                sideTripTo(SideTripDeferredUpdate);
                break;
            }
            auto choose = [weak = weak_from_this()](bool newPairing) {
                auto hub = weak.lock();
                // The answer may come late. If the person has left the welcome pane meanwhile, it
                // is ignored rather than pulling them to another pane.
                if (!hub || hub->tornDown_ || hub->currentPaneID_ != MigrationPaneWelcome) return;
                if (newPairing) {
                    hub->moveTo(MigrationPanePairing);
                    hub->ensureController(MigrationPanePairing);
                    // Taken for the pairing pane only; pressedLeftButton releases them when the
                    // person goes back from it.
                    if (auto host = hub->host_.lock()) host->acquirePowerAssertions();
                } else {
                    hub->moveTo(MigrationPaneChooseSystem);
                    hub->ensureController(MigrationPaneChooseSystem);
                }
                hub->showNewTemplate();
            };
            if (!deps_.services.progress) {
                // With no progress service to ask, the hub falls back to the source pane, within
                // this same call.
                choose(false);
                break;
            }
            deps_.services.progress->newPairingEnabled([choose](bool enabled) {
                platform::DispatchQueue::main()->async([choose, enabled] { choose(enabled); });
            });
            break;
        }
        case WelcomeChoice::None:
            break;
    }
}

// Handles Next on the progress pane, both as Cancel while the migration runs and as the step
// onward once it is done.
void WelcomeController::proceedFromProgressPane() {
    auto progress = controllerForPane(MigrationPaneProgress);
    if (!progress || !progress->progressDone()) {
        // Not done yet. After a cancel the hub goes to the done pane; otherwise the person is
        // asked to confirm quitting, and nothing moves until they do. With neither a cancel nor a
        // controller, the call has no effect.
        if (wasCanceled_) {
            moveTo(MigrationPaneDone);
            makeController(MigrationPaneDone);
            showNewTemplate();
        } else if (progress) {
            progress->displayReconfirmQuitAlert();
        }
        return;
    }
    // The controller goes before the questions below are asked. A second call made while the
    // answers are awaited then finds no controller and, unless the migration was cancelled, simply
    // returns.
    exitPane(MigrationPaneProgress);
    dropController(MigrationPaneProgress);
    // The serving side goes straight to the done pane, without asking about a restart or about
    // incompatible applications.
    if (finalModeSelected_ == MigrationModeToKivo) {
        moveTo(MigrationPaneDone);
        makeController(MigrationPaneDone);
        showNewTemplate();
        return;
    }
    auto afterRequestState = [weak = weak_from_this()](std::uint32_t requestState) {
        auto hub = weak.lock();
        if (!hub || hub->tornDown_) return;
        // State 2 is the one that leads to a restart, and the question about incompatible
        // applications is then not asked. In every other state the summary or the done pane
        // follows.
        if (requestState == 2) {
            if (hub->deferredMandatoryUpdatePending()) {
                // The restart is the deferred update's: the setup flow goes on past the migration panes.
                hub->moveTo(MigrationPaneDone);
                if (auto host = hub->host_.lock()) {
                    // Both preparations are made before goToNextPane, since after that the setup
                    // flow has left the migration panes.
                    host->prepareForPostMigrationDeferredMandatoryUpdate();
                    host->writeCookiesBeforeRestarting();
                    host->goToNextPane();
                }
                return;
            }
            hub->moveTo(MigrationPaneRestart);
            hub->makeController(MigrationPaneRestart);
            hub->showNewTemplate();
            return;
        }
        auto afterApplications = [weak](platform::Array applications) {
            auto hub = weak.lock();
            if (!hub || hub->tornDown_) return;
            hub->incompatibleAppInfo_ = std::move(applications);
            // One entry in any of the three lists is enough for the summary: with no errors and no
            // warnings, a single incompatible application still shows it.
            if (!hub->errors_.empty() || !hub->warnings_.empty() || !hub->incompatibleAppInfo_.empty()) {
                hub->proceedToSummaryPane();
                return;
            }
            hub->moveTo(MigrationPaneDone);
            hub->makeController(MigrationPaneDone);
            hub->showNewTemplate();
        };
        // The progress service is used without a test here because this closure is run only after
        // the check for it further down has passed.
        hub->deps_.services.progress->incompatibleApplications([afterApplications](platform::Array applications) {
            // The inner closure is mutable so that the captured array can be moved on; in a const
            // closure the std::move would silently copy it.
            platform::DispatchQueue::main()->async(
                [afterApplications, applications = std::move(applications)]() mutable {
                    afterApplications(std::move(applications));
                });
        });
    };
    if (!deps_.services.progress) {
        HXLOG_AT("-[WelcomeController proceed]", "Welcome Pane: ERROR: no progress client");
        return;
    }
    deps_.services.progress->currentRequestState([afterRequestState](std::uint32_t requestState) {
        platform::DispatchQueue::main()->async([afterRequestState, requestState] { afterRequestState(requestState); });
    });
}

// Called once the serving check has returned 0. No controller is made here, as proceedFromPane1
// has already made it in order to ask.
void WelcomeController::proceedToToAnotherKivoPane() {
    moveTo(MigrationPaneToAnotherKivo);
    finalModeSelected_ = MigrationModeToKivo;
    showNewTemplate();
}

void WelcomeController::proceedToUpdatePane() {
    // Asked for again, the update pane is shown with the controller it has; leaving the source
    // pane and building the controller happen the first time only. Coming from another pane is
    // logged as an error, but the update still goes ahead.
    if (!controllerForPane(MigrationPaneUpdateSystem)) {
        if (currentPaneID_ == MigrationPaneChooseSystem)
            exitPane(MigrationPaneChooseSystem);
        else
            HXLOGF_AT("-[WelcomeController proceedToUpdatePane]", "Error: CurrentPaneID [{}], expected [{}]",
                      transformer_.nameForPaneID(currentPaneID_), transformer_.nameForPaneID(MigrationPaneChooseSystem));
        makeController(MigrationPaneUpdateSystem);
    }
    moveTo(MigrationPaneUpdateSystem);
    showNewTemplate();
}

// --- Side trips and the inline update

void WelcomeController::sideTripTo(std::uint64_t kind) {
    HXLOGF_AT("-[WelcomeController sideTripTo:]", "Sidetrip started: [{}]", kind);
    // Only starts the trip. The hub stays on its current pane, and the outcome comes back through
    // returnFromSideTrip with the same kind.
    if (auto host = host_.lock()) host->sideTripTo(kind);
}

void WelcomeController::returnFromSideTrip(std::uint64_t kind, bool forward) {
    switch (kind) {
        case SideTripWiFi:
            // The result isn't looked at: with or without a new network, the hub steps back to the
            // welcome pane and goes forward again by the option already chosen there. If the
            // source pane is no longer current, nothing happens.
            if (currentPaneID_ == MigrationPaneChooseSystem) {
                moveTo(MigrationPaneWelcome);
                proceedToNextPane();
            }
            break;
        case SideTripLicence: {
            // After a daemon crash the answer no longer matters; the current pane is shown again,
            // and its Next button then leads to the summary.
            if (daemonCrashed_) {
                showNewTemplate();
                break;
            }
            // The same trip serves two licences, the inline update's and the one shown from the
            // customise pane. The flag set by updateSystem tells them apart, and it is read into a
            // local because it is cleared below.
            const bool updateLicence =
                deps_.softwareUpdate && deps_.softwareUpdate->needsToShowSLAForMigrationInlineUpdateProduct();
            // The update's licence leaves this flag alone. Otherwise agreeing to it would let
            // proceed() skip the terms on the customise pane.
            if (!updateLicence) termsWasShown_ = forward;
            if (!forward) {
                HXLOG_AT("-[WelcomeController returnFromSideTrip:withResult:]", "Licensing Agreement declined");
                // Declining counts as a click on Back, so the destination depends on the pane the
                // trip started from; from the customise pane, for example, that is the source or
                // the welcome pane.
                pressedLeftButton();
            } else if (updateLicence) {
                // Cleared before moving on, so the next licence trip isn't taken for the update's.
                deps_.softwareUpdate->setNeedsToShowSLAForMigrationInlineUpdateProduct(false);
                proceedToUpdatePane();
            } else {
                proceedToNextPane();
            }
            break;
        }
        case SideTripDeferredUpdate:
            // If the person didn't go forward, the hub stays on the pane it was on.
            if (forward) {
                moveTo(MigrationPaneWelcome);
                proceedToNextPane();
            }
            break;
        default:
            break;
    }
}

void WelcomeController::updateSystem(std::uint64_t kind) {
    switch (kind) {
        case UpdateKindMajor:
            // Set before the trip starts, because returnFromSideTrip uses it to know that agreeing
            // leads to the update pane. A minor update has no licence step and goes there
            // directly.
            if (deps_.softwareUpdate) deps_.softwareUpdate->setNeedsToShowSLAForMigrationInlineUpdateProduct(true);
            sideTripTo(SideTripLicence);
            break;
        case UpdateKindMinor:
            proceedToUpdatePane();
            break;
        case UpdateKindNone:
            HXLOG_AT("-[WelcomeController updateSystem:]", "Error: UpdateType [None], expected: [Minor/Major]");
            // Logged as an error, yet the update pane is opened all the same, as for a minor
            // update.
            proceedToUpdatePane();
            break;
        default:
            break;
    }
}
