/*
 * Takes a deferred mandatory update through four steps of the setup run: finding its product,
 * telling the user about it, downloading it in view and installing it. Each descriptor's make
 * function builds its item from the state object, or gives nothing when a required neighbour is
 * absent. The items share one update manager, which knows whether the update is required, which
 * product was found and whether the download is complete. What one step changes there therefore
 * decides how a later one answers needsToRun(). Each path through these methods replies once.
 */
#include "management/softwareupdate/deferred/DeferredMandatoryUpdateFlowItems.h"

#include "app/panes/HXLogManager.h"
#include "app/system/FrankenDrummetManagerProtocol.h"
#include "flow/neighbours/AutoAdvanceManagerProtocol.h"
#include "flow/neighbours/HXAnalyticsManagerProtocol.h"
#include "flow/neighbours/HXNeighbourDefaults.h"
#include "flow/neighbours/HXPasswordSheetsProtocol.h"
#include "flow/neighbours/HXServiceBounds.h"
#include "flow/neighbours/HXUAProtocol.h"
#include "flow/neighbours/MigrationStateManagerProtocol.h"
#include "flow/neighbours/PreloginTasksManagerProtocol.h"
#include "flow/neighbours/WiFiManagerProtocol.h"
#include "flow/state/SetupStateManager.h"
#include "management/softwareupdate/SoftwareUpdateManager.h"
#include "management/softwareupdate/deferred/DeferredUpdatePanes.h"
#include "management/softwareupdate/panes/SoftwareUpdatePaneServices.h"
#include "management/softwareupdate/panes/SoftwareUpdateViewController.h"
#include "platform/dispatch/BoundedWait.h"
#include "platform/dispatch/DispatchQueue.h"

using Nav = PelwickWindowControllerNavigationType;
using Action = PelwickWindowControllerFlowCompletionAction;

namespace {

// A transfer from a Windows PC.
constexpr std::uint64_t kMigrationFromWindowsPC = 4;

}  // namespace

// MARK: - Rescan

DeferredMandatoryUpdateRescanFlowItem::DeferredMandatoryUpdateRescanFlowItem(std::shared_ptr<SoftwareUpdateManager> manager)
    : manager_(std::move(manager)) {}

// Of the four, only the install item also supports the MiniDrummet type; this one and the next two
// belong to Pelwick alone.
HXFlowItemDescriptor DeferredMandatoryUpdateRescanFlowItem::descriptor() {
    HXFlowItemDescriptor descriptor;
    descriptor.kind = HXFlowItemKind::DeferredMandatoryUpdateRescan;
    descriptor.supportedPrimaryTypes = {HXPrimaryType::Pelwick};
    descriptor.supportedSecondaryTypes = {HXSecondaryType::None, HXSecondaryType::DeferredMandatoryUpdate};
    descriptor.make = [](const std::shared_ptr<SetupStateManager>& state) -> std::shared_ptr<HXFlowItem> {
        auto manager = softwareUpdateManagerOf(state);
        if (!manager) return nullptr;
        return std::make_shared<DeferredMandatoryUpdateRescanFlowItem>(std::move(manager));
    };
    return descriptor;
}

// The pane is made on the main thread, at the first request.
std::shared_ptr<PelwickViewController> DeferredMandatoryUpdateRescanFlowItem::viewController() {
    std::call_once(paneOnce_, [this] { pane_ = std::make_shared<DeferredUpdateRescanController>(); });
    return pane_;
}

void DeferredMandatoryUpdateRescanFlowItem::needsToRun(NeedsToRunReply reply) {
    // The pane is needed only if the update is required, no product is known yet and a new check
    // fails as well. The cheap questions come first, so the check runs only when its result
    // matters.
    if (!manager_->requiresDeferredMandatoryUpdate()) return reply(false);
    if (manager_->deferredMandatoryUpdateProduct()) {
        HXLOG_AT("DeferredMandatoryUpdateRescanFlowItem.needsToRun()", "Already found required deferred mandatory update");
        return reply(false);
    }
    // The result is negated because a successful check leaves the pane nothing to do: found gives
    // false and the item is skipped, not found gives true and the pane is shown.
    reply(!manager_->checkForDeferredMandatoryUpdateProduct());
}

void DeferredMandatoryUpdateRescanFlowItem::flowItemCompleted(Nav navigationType, CompletionReply reply) {
    // Back leaves without a new check, and any direction other than Next keeps the pane. Next acts
    // as a retry.
    if (navigationType == Nav::Back) return reply(Action::Back);
    if (navigationType != Nav::Next) return reply(Action::Stay);
    // Only a product found by this check lets the run go forward, because the information item
    // cannot be built without one.
    if (manager_->checkForDeferredMandatoryUpdateProduct()) return reply(Action::Forward);
    std::weak_ptr<DeferredMandatoryUpdateRescanFlowItem> weak =
        std::static_pointer_cast<DeferredMandatoryUpdateRescanFlowItem>(shared_from_this());
    // The pane is touched on the main queue only, and the block may run after the reply below. It
    // holds the item weakly, so an item released in the meantime shows no error.
    platform::DispatchQueue::main()->async([weak] {
        auto item = weak.lock();
        if (!item) return;
        // Called only to make sure that `pane_` is set before the next line uses it.
        item->viewController();
        item->pane_->showRescanError();
    });
    reply(Action::Stay);
}

// MARK: - Information

DeferredMandatoryUpdateInformationFlowItem::DeferredMandatoryUpdateInformationFlowItem(
    std::shared_ptr<SoftwareUpdateManager> manager, platform::Value product, bool shouldAutoAdvance,
    std::shared_ptr<MigrationStateManagerProtocol> migrationStateManager)
    : manager_(std::move(manager)),
      product_(std::move(product)),
      shouldAutoAdvance_(shouldAutoAdvance),
      migrationStateManager_(std::move(migrationStateManager)) {}

HXFlowItemDescriptor DeferredMandatoryUpdateInformationFlowItem::descriptor() {
    HXFlowItemDescriptor descriptor;
    descriptor.kind = HXFlowItemKind::DeferredMandatoryUpdateInformation;
    descriptor.supportedPrimaryTypes = {HXPrimaryType::Pelwick};
    descriptor.supportedSecondaryTypes = {HXSecondaryType::DeferredMandatoryUpdate, HXSecondaryType::None};
    descriptor.make = [](const std::shared_ptr<SetupStateManager>& state) -> std::shared_ptr<HXFlowItem> {
        auto manager = softwareUpdateManagerOf(state);
        auto migration = state ? state->migrationStateManager() : nullptr;
        // The product is taken when the item is built, so this has to happen after a check has
        // found one. The item keeps its own copy, and a product found later does not change the
        // pane.
        auto product = manager ? manager->deferredMandatoryUpdateProduct() : std::nullopt;
        // A migration manager can come only from a non-null state object, so passing this test
        // also allows the use of `state` on the next line.
        if (!migration || !product) return nullptr;
        // Auto advance is read once, at building time, whereas the migration mode is asked afresh
        // in each needsToRun().
        const bool autoAdvance = HXNeighbourDefaults::shouldAutoAdvance(state->autoAdvanceManager().get());
        return std::make_shared<DeferredMandatoryUpdateInformationFlowItem>(std::move(manager), std::move(*product),
                                                                            autoAdvance, std::move(migration));
    };
    return descriptor;
}

std::shared_ptr<PelwickViewController> DeferredMandatoryUpdateInformationFlowItem::viewController() {
    // The pane receives the stored product at the first request and is reused afterwards.
    std::call_once(paneOnce_, [this] { pane_ = std::make_shared<DeferredUpdateInformationalController>(product_); });
    return pane_;
}

void DeferredMandatoryUpdateInformationFlowItem::needsToRun(NeedsToRunReply reply) {
    constexpr const char* kWhere = "DeferredMandatoryUpdateInformationFlowItem.needsToRun()";
    // The three tests go from the general to the particular: no required update, then auto
    // advance, then the kind of transfer. The first one that applies skips the pane.
    if (!manager_->requiresDeferredMandatoryUpdate()) return reply(false);
    if (shouldAutoAdvance_) {
        HXLOG_AT(kWhere, "Skipping DeferredMandatoryUpdateInformation due to auto advance");
        return reply(false);
    }
    // A transfer from a Windows PC is the one mode in which the foreground download item below
    // runs. The two tests are opposites, so at most one of the two panes is shown for a given
    // mode.
    if (migrationStateManager_->selectedMigrationMode() == kMigrationFromWindowsPC) {
        HXLOG_AT(kWhere, "Skipping DeferredMandatoryUpdateInformation due to migrating from windows PC");
        return reply(false);
    }
    reply(true);
}

// MARK: - Foreground download

DeferredMandatoryUpdateForegroundDownloadFlowItem::DeferredMandatoryUpdateForegroundDownloadFlowItem(
    const std::shared_ptr<SetupStateManager>& state, std::shared_ptr<SoftwareUpdateManager> manager,
    std::shared_ptr<MigrationStateManagerProtocol> migrationStateManager)
    : state_(state), manager_(std::move(manager)), migrationStateManager_(std::move(migrationStateManager)) {}

HXFlowItemDescriptor DeferredMandatoryUpdateForegroundDownloadFlowItem::descriptor() {
    HXFlowItemDescriptor descriptor;
    descriptor.kind = HXFlowItemKind::DeferredMandatoryUpdateForegroundDownload;
    descriptor.supportedPrimaryTypes = {HXPrimaryType::Pelwick};
    descriptor.supportedSecondaryTypes = {HXSecondaryType::None};
    descriptor.make = [](const std::shared_ptr<SetupStateManager>& state) -> std::shared_ptr<HXFlowItem> {
        auto manager = softwareUpdateManagerOf(state);
        auto migration = state ? state->migrationStateManager() : nullptr;
        if (!manager || !migration) return nullptr;
        return std::make_shared<DeferredMandatoryUpdateForegroundDownloadFlowItem>(state, std::move(manager),
                                                                                   std::move(migration));
    };
    return descriptor;
}

std::shared_ptr<PelwickViewController> DeferredMandatoryUpdateForegroundDownloadFlowItem::viewController() {
    // The services are collected at the first request through the weak state pointer. If the state
    // object is gone by then, a null pointer is passed on.
    std::call_once(paneOnce_, [this] {
        pane_ = SoftwareUpdateViewController::make(manager_, SoftwareUpdatePaneMode::ForegroundDownload,
                                                   softwareUpdatePaneServicesOf(state_.lock()));
    });
    return pane_;
}

bool DeferredMandatoryUpdateForegroundDownloadFlowItem::excludedFromBackHistory() const {
    // Once the download is complete this step has nothing left to show, so going back should not
    // land on it. The answer can change from false to true while the item lives.
    return manager_->deferredMandatoryUpdateDownloadCompleted();
}

void DeferredMandatoryUpdateForegroundDownloadFlowItem::needsToRun(NeedsToRunReply reply) {
    constexpr const char* kWhere = "DeferredMandatoryUpdateForegroundDownloadFlowItem.needsToRun()";
    if (!manager_->requiresDeferredMandatoryUpdate()) return reply(false);
    // Tested before the migration mode, so a finished download skips the pane even for a Windows
    // PC transfer.
    if (manager_->deferredMandatoryUpdateDownloadCompleted()) {
        HXLOG_AT(kWhere, "Deferred mandatory update download completed, do not need to show foreground download");
        return reply(false);
    }
    // Read once, so the mode that is logged is the one the decision was based on.
    const auto mode = migrationStateManager_->selectedMigrationMode();
    if (mode == kMigrationFromWindowsPC) {
        HXLOG_AT(kWhere, "Showing deferred mandatory update foreground download for windows PC source");
        return reply(true);
    }
    HXLOGF_AT(kWhere, "Do not need to show deferred mandatory update foreground download for migration mode: {}", mode);
    reply(false);
}

void DeferredMandatoryUpdateForegroundDownloadFlowItem::flowItemCompleted(Nav navigationType, CompletionReply reply) {
    // Back is allowed while the download is still running.
    if (navigationType == Nav::Back) return reply(Action::Back);
    // Every direction other than Back depends on the completed download and not on which button
    // was pressed. Until then the attempt is logged and the pane stays.
    if (manager_->deferredMandatoryUpdateDownloadCompleted()) return reply(Action::Forward);
    HXLOGF_AT("DeferredMandatoryUpdateForegroundDownloadFlowItem.flowItemCompleted(navigationType:)",
              "Attempting to navigate {} when download has not yet completed!", static_cast<std::uint64_t>(navigationType));
    reply(Action::Stay);
}

// MARK: - Install

DeferredMandatoryUpdateInstallFlowItem::DeferredMandatoryUpdateInstallFlowItem(
    const std::shared_ptr<SetupStateManager>& state)
    : state_(state),
      manager_(softwareUpdateManagerOf(state)),
      drummetManager_(state->drummetManager()),
      preloginTasksManager_(state->preloginTasksManager()),
      analyticsManager_(state->analyticsManager()),
      wifiManager_(state->wifiManager()),
      targetUID_(state->targetUID()) {}

HXFlowItemDescriptor DeferredMandatoryUpdateInstallFlowItem::descriptor() {
    HXFlowItemDescriptor descriptor;
    descriptor.kind = HXFlowItemKind::DeferredMandatoryUpdateInstall;
    descriptor.supportedPrimaryTypes = {HXPrimaryType::Pelwick, HXPrimaryType::MiniDrummet};
    descriptor.supportedSecondaryTypes = {HXSecondaryType::None, HXSecondaryType::DeferredMandatoryUpdate,
                                          HXSecondaryType::ResumePostUserSessionChange};
    descriptor.make = [](const std::shared_ptr<SetupStateManager>& state) -> std::shared_ptr<HXFlowItem> {
        // The constructor uses `state` without a null test, and the pane and needsToRun() need the
        // update manager, so these are tested before construction. The tasks, analytics and Wi-Fi
        // managers are not required here.
        if (!state || !state->drummetManager() || !softwareUpdateManagerOf(state)) return nullptr;
        return std::make_shared<DeferredMandatoryUpdateInstallFlowItem>(state);
    };
    return descriptor;
}

bool DeferredMandatoryUpdateInstallFlowItem::hasAdminPassword() const {
    // The mutex guards `adminPassword_`, which needsToRun() replaces and viewController() copies
    // into the pane.
    std::lock_guard lock(mutex_);
    return adminPassword_.has_value();
}

std::shared_ptr<PelwickViewController> DeferredMandatoryUpdateInstallFlowItem::viewController() {
    std::call_once(paneOnce_, [this] {
        // Asked once, when the pane is made. The answer fixes both the pane's mode and the number
        // reported to analytics, 1 with a template migration and 0 without, so the two agree.
        const bool templateMigration = manager_->needsTemplateMigrationBeforeShove();
        pane_ = SoftwareUpdateViewController::make(manager_,
                                                   templateMigration
                                                       ? SoftwareUpdatePaneMode::DeferredMandatoryWithTemplateMigration
                                                       : SoftwareUpdatePaneMode::DeferredMandatory,
                                                   softwareUpdatePaneServicesOf(state_.lock()));
        if (analyticsManager_) analyticsManager_->noteDeferredMandatoryUpdateMode(templateMigration ? 1 : 0);
        {
            // The pane gets the password held at this moment, so needsToRun() must have stored it
            // before the first request for the pane. A password stored later stays in the item and
            // does not reach the pane.
            std::lock_guard lock(mutex_);
            pane_->setAdminPassword(adminPassword_);
        }
        pane_->setPelwickManager(drummetManager_);
        pane_->setPreLoginTasksManager(preloginTasksManager_);
        pane_->setWifiManager(wifiManager_);
        pane_->setTargetUID(targetUID_);
    });
    return pane_;
}

void DeferredMandatoryUpdateInstallFlowItem::needsToRun(NeedsToRunReply reply) {
    auto state = state_.lock();
    std::optional<platform::Secret> password;
    // The password has two possible sources. With a local account manager in the state object it
    // comes from the password sheets; otherwise the user agent is asked. If the state object is
    // gone, or neither source is there, it stays empty and the item carries on without it.
    if (state && state->localUserAccountManager()) {
        if (auto sheets = HXPasswordSheetsProtocol::shared()) password = sheets->localSecretFromSetupState(*state);
    } else if (auto agent = state ? state->hxuseragent() : nullptr) {
        // The agent's client ends the call at its own bound; the wait is
        // bounded as well, and no answer is the same as no password.
        auto answer = std::make_shared<std::optional<platform::Secret>>();
        // The answer and the wait are both shared with the callback, so a reply arriving after
        // this method has returned still finds valid objects.
        auto answered = platform::BoundedWait::make(kHXReplyWait);
        agent->getLocalUserSecret([answer, answered](std::optional<platform::Secret> secret) {
            // The claim succeeds only while the wait has not run out. A late reply therefore does
            // not write to `answer` and its secret is dropped.
            if (answered->claim()) *answer = std::move(secret);
            answered->signal();
        });
        // This blocks the calling thread until the reply or the end of the bound. Only after a
        // true result may `answer` be read, as it was then written before the signal.
        if (answered->wait()) password = std::move(*answer);
        if (!password)
            HXLOG_AT("DeferredMandatoryUpdateInstallFlowItem.needsToRun()",
                     "The user agent holds no password for the target user");
    }
    {
        // Stored even when empty, so a password from an earlier call does not outlive a call that
        // found none. The lock is taken only now, after the wait, so hasAdminPassword() is not
        // held up by a slow agent.
        std::lock_guard lock(mutex_);
        adminPassword_ = std::move(password);
    }
    // Called for its effect on the manager, with the result ignored. The reply rests on whether
    // the update is required, so the item runs even if this check finds no product.
    manager_->checkForDeferredMandatoryUpdateProduct();
    reply(manager_->requiresDeferredMandatoryUpdate());
}

void DeferredMandatoryUpdateInstallFlowItem::flowItemCompleted(Nav navigationType, CompletionReply reply) {
    switch (navigationType) {
    // Next does not answer Forward: the pane remains in place with its buttons disabled instead of
    // handing over to a following item.
    case Nav::Next: return reply(Action::KeepButtonsDisabledAndHideSpinner);
    case Nav::Back: return reply(Action::Back);
    // Covers Alternate and Cancel, which both let the run go on past the installation.
    default: return reply(Action::Forward);
    }
}
