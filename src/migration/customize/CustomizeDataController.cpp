/*
 * Connects the customize page to the hub: hub calls are passed to one page object, and the page's
 * results go back to the parent as spinner, button and navigation calls. The page is built and its
 * system setup started before a view exists; the first view() call then embeds it. A visit runs
 * from view() through viewDidAppear to exitingThisPane, with shown_ marking it and
 * startedObserving_ telling whether the page's accept state drives the right button. Callbacks
 * given to the page hold the pane or the parent weakly, so a late one does not act on a target
 * that is gone.
 */
#include "migration/customize/CustomizeDataController.h"

#include "app/panes/HXLogManager.h"
#include "flow/neighbours/SoftwareUpdateManagerProtocol.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/ui/View.h"

using namespace platform;

namespace {

// The deferred mandatory update's needs come from the hub's update manager,
// which also keeps an incoming administrator's credentials to install it.
void withUpdateManager(MigrationCustomizeServices& services, std::shared_ptr<SoftwareUpdateManagerProtocol> update) {
    if (!update) return;
    // A hook the caller has already filled wins. Each lambda shares ownership of the update
    // manager, which therefore lives as long as any copy of the services holding it.
    if (!services.deferredUpdateRequiredDiskSpace)
        services.deferredUpdateRequiredDiskSpace = [update] { return update->deferredMandatoryUpdateRequiredDiskSpace(); };
    if (!services.hasDeferredMandatoryUpdate)
        services.hasDeferredMandatoryUpdate = [update] { return update->deferredMandatoryUpdateProduct().has_value(); };
    if (!services.setMigrationAdminCredentials)
        services.setMigrationAdminCredentials = [update](const std::string& name, const Secret& password) {
            update->setMigrationAdminUsername(name);
            update->setMigrationAdminPassword(password);
        };
}

}  // namespace

MigrationPaneRegistry::Factory CustomizeDataController::factory(MigrationCustomizeServices services) {
    // The captured services are copied for each pane, so hooks filled in for one pane do not carry
    // over to the next.
    return [services](const MigrationPaneCreation& creation) -> std::shared_ptr<MigrationPaneController> {
        return initWithParentController(creation, services);
    };
}

std::shared_ptr<CustomizeDataController> CustomizeDataController::initWithParentController(
    const MigrationPaneCreation& creation, MigrationCustomizeServices services) {
    if (!creation.parent) return nullptr;
    auto pane = std::make_shared<CustomizeDataController>(Token{}, creation.parent);
    // Must come before services is moved into the page below, or the page would miss these hooks.
    withUpdateManager(services, creation.parent->softwareUpdateManager());
    std::weak_ptr<MigrationPaneParent> parent = creation.parent;
    pane->page_ = MigrationCustomizeViewController::initWithSpinnerHandler(
        [parent](std::optional<std::string> message, bool show) {
            if (auto host = parent.lock()) host->spinnerHandler(std::move(message), show);
        },
        creation.parent->managedMigrationConfig(),
        [parent] {
            if (auto host = parent.lock()) host->reportMigrationCrashed(MigrationPaneCustomize);
        },
        std::move(services));
    // Watches before setup starts, so that readiness reached during setup is not missed.
    if (creation.shouldReCustomize) pane->startObservingForIsCustomizationReady();
    pane->setupForSystem(creation.system.value_or(Value()));
    return pane;
}

CustomizeDataController::CustomizeDataController(Token, std::shared_ptr<MigrationPaneParent> parent)
    : parent_(std::move(parent)) {}

CustomizeDataController::~CustomizeDataController() {
    readyWatch_.cancel();
    acceptWatch_.cancel();
}

// Answers true for the six operations listed; any other value, including one added to the enum
// later, gets false until it is listed here.
bool CustomizeDataController::implements(MigrationPaneOperation operation) const {
    switch (operation) {
        case MigrationPaneOperation::ExitingThisPane:
        case MigrationPaneOperation::PressedLeftButton:
        case MigrationPaneOperation::CanProceed:
        case MigrationPaneOperation::IsCollectingPasswords:
        case MigrationPaneOperation::SubmitRequest:
        case MigrationPaneOperation::DisplayAlertForLosingSourceDisk:
            return true;
        default:
            return false;
    }
}

void CustomizeDataController::setupForSystem(Value system) {
    std::weak_ptr<MigrationPaneParent> parent = parent_;
    page_->setupForSystem(std::move(system), [parent] {
        HXLOG_AT("-[CustomizeDataController setupForSystem:]", "Customize: setupForSystem completion invoked");
        if (auto host = parent.lock()) host->autoPressedRightButton();
    });
}

std::shared_ptr<ui::View> CustomizeDataController::view() {
    if (!view_) {
        view_ = std::make_shared<ui::View>();
        view_->accessibilityIdentifier.set("CustomizeDataView");
        // Needs view_ to be set already, since it adds the page's view to it. It runs once, and
        // later visits reuse the same view.
        interfaceLoaded();
    }
    if (!shown_) {
        // The hub asks for the view to show it: the pane appears once per visit.
        shown_ = true;
        viewWillAppear();
        std::weak_ptr<CustomizeDataController> weak = weak_from_this();
        // Deferred to a later main-queue step so that the caller gets the view back, and can place
        // it, before the page is told it appeared.
        DispatchQueue::main()->async([weak] {
            if (auto self = weak.lock()) self->viewDidAppear();
        });
    }
    return view_;
}

void CustomizeDataController::interfaceLoaded() {
    auto content = page_->view();
    view_->addSubview(content);
    // Pinned to all four edges ("V:|[customizeView]|", "H:|[customizeView]|").
    content->topAnchor().equalTo(view_->topAnchor())->setActive(true);
    content->bottomAnchor().equalTo(view_->bottomAnchor())->setActive(true);
    content->leadingAnchor().equalTo(view_->leadingAnchor())->setActive(true);
    content->trailingAnchor().equalTo(view_->trailingAnchor())->setActive(true);
    page_->setOriginatingApplication(parent_->originatingApp());
    // Terms that need not be shown count as approved from the start; otherwise approval is
    // recorded in submitRequest.
    page_->setDidApproveLicensingAgreement(!parent_->shouldShowTerms());
    std::weak_ptr<CustomizeDataController> weak = weak_from_this();
    page_->setCancelHandler([weak] {
        auto self = weak.lock();
        if (!self) return;
        HXLOG_AT("-[CustomizeDataController setCancelHandler]", "Customize: User decided to cancel Migration");
        self->parent_->cancelMigrationFromWindow(self->parent_->paneWindow());
    });
}

void CustomizeDataController::viewWillAppear() {
    // Observing starts before the reset, so a change of the accept state made by the reset reaches
    // the right button.
    startObserving();
    page_->resetState();
}

void CustomizeDataController::viewDidAppear() {
    // The pane may have been left between the queuing of this step and its run; exitingThisPane
    // has then cleared shown_.
    if (!shown_) return;
    page_->viewDidAppear();
    parent_->updateWindowIdentifierWithPaneID(MigrationPaneCustomize);
    // Takes the value as it stands now, so the button is right even if no change is ever reported.
    parent_->enableRightButton(page_->acceptActionAvailable());
}

void CustomizeDataController::startObserving() {
    if (startedObserving_) return;
    std::weak_ptr<CustomizeDataController> weak = weak_from_this();
    acceptWatch_ = page_->acceptActionAvailable.observe([weak](const bool&) {
        // The flag is checked when the queued step runs, which drops changes still waiting when
        // observing stopped. The value is read then too, so several queued steps all apply the
        // latest state.
        DispatchQueue::main()->async([weak] {
            auto self = weak.lock();
            if (self && self->startedObserving_) self->parent_->enableRightButton(self->page_->acceptActionAvailable());
        });
    });
    startedObserving_ = true;
}

void CustomizeDataController::stopObserving() {
    // Both canProceed and exitingThisPane come here, so a second call has to do nothing.
    if (!startedObserving_) return;
    acceptWatch_.cancel();
    startedObserving_ = false;
}

void CustomizeDataController::startObservingForIsCustomizationReady() {
    std::weak_ptr<CustomizeDataController> weak = weak_from_this();
    std::weak_ptr<MigrationPaneParent> parent = parent_;
    readyWatch_ = page_->customizationIsReady.observe([weak, parent](const bool& ready) {
        auto self = weak.lock();
        // The exchange comes last so that a false report does not use up the flag: for reports
        // false, true, true, the first stops at !ready, the second proceeds, and the third finds
        // the flag set and returns.
        if (!self || !ready || self->isCustomizationReady_.exchange(true)) return;
        self->stopObservingForIsCustomizationReady();
        if (auto host = parent.lock()) host->proceedToNextPane();
    });
}

void CustomizeDataController::stopObservingForIsCustomizationReady() { readyWatch_.cancel(); }

bool CustomizeDataController::canProceed() {
    constexpr const char* kWhere = "-[CustomizeDataController canProceed]";
    HXLOG_AT(kWhere, "Customize pane: Checking if we can proceed");
    bool answer = false;
    // After a daemon crash the answer is YES without asking the page, and observing and the cancel
    // handler stay in place.
    if (parent_->daemonCrashed()) {
        HXLOG_AT(kWhere, "Customize pane recognized that the daemon crashed");
        parent_->autoPressedRightButton();
        answer = true;
    } else {
        answer = page_->pressedSelectButton();
        HXLOGF_AT(kWhere, "Customize pane: CustomizeVC canProceed returned: {}", answer ? "YES" : "NO");
        if (answer) {
            // Once the page agrees to go on, its accept state must no longer change the right
            // button. On NO, everything stays connected for another try.
            stopObserving();
            page_->setCancelHandler({});
        }
    }
    HXLOGF_AT(kWhere, "Customize pane: canProceed returned: {}", answer ? "YES" : "NO");
    return answer;
}

bool CustomizeDataController::isCollectingPasswords() { return page_->collectingPasswords(); }

bool CustomizeDataController::pressedLeftButton() {
    page_->pressedBackButton();
    return false;
}

void CustomizeDataController::submitRequest() {
    HXLOG_AT("-[CustomizeDataController submitRequest]",
             "Licensing Agreement approved - now submitting the request to the engine");
    // Approval is set first so that the page already has it when the request is submitted.
    page_->setDidApproveLicensingAgreement(true);
    page_->submitRequest();
}

void CustomizeDataController::exitingThisPane() {
    HXLOG_AT("-[CustomizeDataController exitingThisPane]", "Customize: Exiting");
    // Stops before the page is told it disappears, so changes it makes then leave the right button
    // alone.
    stopObserving();
    if (shown_) page_->viewWillDisappear();
    // Lets the next view() call begin a new visit.
    shown_ = false;
}

void CustomizeDataController::displayAlertForLosingSourceDisk(bool lost) { page_->reconnecting(lost); }
