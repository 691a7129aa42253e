/*
 * Decides whether the terms must be shown, and carries out the person's answer on the marker files
 * through the system administration daemon. needsToRun answers false at once when the terms were
 * accepted in the cloud or the marker is absent; otherwise it loads the documents and answers true
 * when they are ready. flowItemCompleted then removes the markers after Next or puts the terms
 * marker back after Back or Cancel. Both start from the one pane that licenseViewController()
 * creates, so what is saved is what was loaded for display.
 */
#include "legal/license/LicenseFlowItem.h"

#include "app/panes/HXLogManager.h"
#include "flow/neighbours/CirrantManagerProtocol.h"
#include "flow/neighbours/HXSAConnectionProtocol.h"
#include "flow/state/HXMarkerFiles.h"
#include "flow/state/SetupStateManager.h"
#include "legal/license/HardwareWarrantySave.h"
#include "legal/license/LicenseViewerController.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/ui/Application.h"

#include <fmt/format.h>

namespace {

using Action = PelwickWindowControllerFlowCompletionAction;
using Navigation = PelwickWindowControllerNavigationType;

const char* flag(bool value) { return value ? "true" : "false"; }

}  // namespace

// Tells the flow where the step applies, how to make it, and what to run when it is skipped
// instead of shown.
HXFlowItemDescriptor LicenseFlowItem::descriptor() {
    HXFlowItemDescriptor d;
    d.kind = HXFlowItemKind::License;
    d.supportedPrimaryTypes = {HXPrimaryType::Pelwick, HXPrimaryType::MiniDrummet};
    d.supportedSecondaryTypes = {HXSecondaryType::None, HXSecondaryType::LicenseFallback,
                                 HXSecondaryType::ResumePostUserSessionChange, HXSecondaryType::DeferredMandatoryUpdate};
    d.skipKey = PelwickSkipKey::TOS;
    d.make = [](const std::shared_ptr<SetupStateManager>& state) -> std::shared_ptr<HXFlowItem> {
        return std::make_shared<LicenseFlowItem>(state);
    };
    d.flowItemSkipped = &LicenseFlowItem::flowItemSkipped;
    return d;
}

void LicenseFlowItem::flowItemSkipped(FlowItemSkipReason reason, SetupStateManager& setupStateManager) {
    // Only a skip by cloud configuration settles the terms. After any other reason the marker
    // stays, and needsToRun will still find it.
    if (reason != FlowItemSkipReason::cloudConfig) return;
    auto daemon = setupStateManager.systemAdministration();
    if (!daemon) return;
    daemon->removeTOSRequiredCookie([](bool success) {
        HXLog(fmt::format("TOS was skipped for cloud config, removed TOS required cookie: {}", flag(success)));
    });
}

// `setupStateManager` must not be null, as it is read here. The daemon and cloud manager are
// fetched once and may be null, which later methods test for; the state itself is held weakly, so
// the item does not keep it alive.
LicenseFlowItem::LicenseFlowItem(const std::shared_ptr<SetupStateManager>& setupStateManager)
    : cloudManager_(setupStateManager->CirrantManager()),
      setupStateManager_(setupStateManager),
      systemAdministrationConnection_(setupStateManager->systemAdministration()),
      secondaryDrummetType_(setupStateManager->secondaryDrummetType()) {}

// Creates the pane on first use and returns the same one afterwards. The lock keeps two threads
// from each making one, which would split the loaded documents from the pane on screen. The state
// may already be gone, in which case the pane gets null.
std::shared_ptr<LicenseViewerController> LicenseFlowItem::licenseViewController() {
    std::lock_guard lock(mutex_);
    if (!licenseViewController_) {
        licenseViewController_ = std::make_shared<LicenseViewerController>(secondaryDrummetType_);
        licenseViewController_->setSetupStateManager(setupStateManager_.lock());
    }
    return licenseViewController_;
}

std::shared_ptr<PelwickViewController> LicenseFlowItem::viewController() { return licenseViewController(); }

void LicenseFlowItem::needsToRun(NeedsToRunReply reply) {
    // Terms accepted in the cloud sign-in count here as well. The marker is removed without
    // waiting for the result, and the step is skipped whether or not that succeeds.
    if (cloudManager_ && cloudManager_->agreedToTOS()) {
        if (systemAdministrationConnection_) {
            systemAdministrationConnection_->removeTOSRequiredCookie(
                [](bool success) { HXLog(fmt::format("Removed TOS required cookie: {}", flag(success))); });
        }
        return reply(false);
    }
    if (!HXTOSRequiredCookieExists()) return reply(false);
    HXLog("Loading licenses...");
    // The pane is made and its documents loaded on the main thread; the
    // answer follows when they are there, without holding this task.
    platform::DispatchQueue::main()->async([this, reply = std::move(reply)] {
        // The reply is true even when no document could be built; the pane then shows its error
        // with Agree switched off.
        licenseViewController()->loadLicensesWithCompletionBlock([reply] {
            HXLog("Showing terms because cookie exists");
            reply(true);
        });
    });
}

// Must run on the main thread, since agreedLicenses() reads the list that changes there. Without a
// daemon neither marker can be removed nor the warranty saved, so nothing is done. The terms
// marker is removed independently of how the warranty save ends.
void LicenseFlowItem::completeAgreement() {
    auto daemon = systemAdministrationConnection_;
    if (!daemon) return;
    daemon->removeTOSRequiredCookie(
        [](bool success) { HXLog(fmt::format("Removed the license cookie with success: {}", flag(success))); });
    // Captures the daemon by value, as the save may answer after this method has returned.
    auto removeWarrantyMarker = [daemon] {
        daemon->removeHardwareWarrantyCookie([](bool success) {
            HXLog(fmt::format("Removed hardware warranty cookie with success: {}", flag(success)));
        });
    };
    // The warranty marker goes only once the person's copy of the warranty is
    // saved: a failed save keeps it, so the warranty is shown and saved again.
    const bool saving = HardwareWarrantySave::save(daemon, licenseViewController()->agreedLicenses(),
                                                   [removeWarrantyMarker](bool success) {
                                                       HXLog(fmt::format("Wrote hardware warranty with success: {}",
                                                                         flag(success)));
                                                       if (success) removeWarrantyMarker();
                                                   });
    // No save was started, so the marker is removed here and does not wait for a save result.
    if (!saving) removeWarrantyMarker();
}

void LicenseFlowItem::flowItemCompleted(PelwickWindowControllerNavigationType navigationType, CompletionReply reply) {
    switch (navigationType) {
    case Navigation::Next:
        // The reply follows once the requests are made, not once they are answered; their results
        // are only logged or handled in their own callbacks.
        platform::DispatchQueue::main()->async([this, reply = std::move(reply)] {
            completeAgreement();
            reply(Action::Forward);
        });
        return;
    // Moves on without touching either marker, so nothing is recorded as agreed.
    case Navigation::Alternate:
        return reply(Action::Forward);
    case Navigation::Cancel:
    case Navigation::Back:
        break;
    }
    const bool fallback = secondaryDrummetType_ == HXSecondaryType::LicenseFallback;
    // Runs when the daemon has answered, or directly with false when there is none. The success
    // value is only logged: the person goes back either way.
    auto finish = [fallback, reply = std::move(reply)](bool success) {
        HXLog(fmt::format("User went back through license pane, replaced cookie with success: {}", flag(success)));
        if (!fallback) return reply(Action::Back);
        // In the licence fallback there is no earlier step to return to, so the application is
        // ended. That is done on the main thread, and Stay keeps the flow from moving meanwhile.
        platform::DispatchQueue::main()->async([reply] {
            platform::ui::Application::shared().terminate();
            reply(Action::Stay);
        });
    };
    if (!systemAdministrationConnection_) return finish(false);
    systemAdministrationConnection_->setTOSRequiredCookie(std::move(finish));
}
