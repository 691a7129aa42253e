/*
 * Sits between the setup program and the platform's nearby-device enrollment manager, passing
 * requests down and callbacks up. Requests and property reads go straight to the platform's
 * manager, which is fixed at construction and needs no lock here. Callbacks arrive because make
 * registers the adapter with that manager, and each is passed to a host or delegate set by the
 * program. Those three weak pointers are the only state the mutex guards, and it is released
 * before any of them is called.
 */
#include "management/proximity/ProximityZeltEnrollmentManager.h"

#include "app/panes/HXSecondPartyHost.h"
#include "management/proximity/ProximityZeltPowerOffPrimitives.h"
#include "platform/proximityenrollment/ProximityEnrollmentManager.h"

// Registration needs a shared pointer to the adapter, so it happens here and not in the
// constructor. The manager must not be null, since it is used at once.
std::shared_ptr<ProximityZeltEnrollmentManager> ProximityZeltEnrollmentManager::make(
    std::shared_ptr<PlatformManager> manager) {
    auto adapter = std::make_shared<ProximityZeltEnrollmentManager>(Token{}, std::move(manager));
    adapter->manager_->setSecondPartyHost(adapter);
    adapter->manager_->setViewControllerPresentationDelegate(adapter);
    adapter->manager_->setTransitionDelegate(adapter);
    return adapter;
}

// A null administrator is accepted: the power-off primitives then report failure themselves.
std::shared_ptr<ProximityZeltEnrollmentManager> ProximityZeltEnrollmentManager::makeForMachine(
    std::shared_ptr<HXSAConnectionProtocol> setupAdministrator) {
    return make(PlatformManager::makeForMachine(
        std::make_shared<ProximityZeltPowerOffPrimitives>(std::move(setupAdministrator))));
}

// Public so that make_shared can reach it, while the private Token type steers outside code to
// make.
ProximityZeltEnrollmentManager::ProximityZeltEnrollmentManager(Token, std::shared_ptr<PlatformManager> manager)
    : manager_(std::move(manager)) {}

// Stores the program's delegate. The platform's own transition delegate remains this adapter, as
// set in make.
void ProximityZeltEnrollmentManager::setTransitionDelegate(
    std::weak_ptr<ProximityZeltEnrollmentTransitionDelegate> delegate) {
    std::lock_guard lock(mutex_);
    transitionDelegate_ = std::move(delegate);
}

void ProximityZeltEnrollmentManager::startBroadcasting() { manager_->startBroadcasting(); }

bool ProximityZeltEnrollmentManager::shouldTransitionToProximityEnrollment() const {
    return manager_->shouldMoveIntoEnrollment();
}

// The callback may run before this returns or later on another thread;
// ProximityZeltEnrollmentFlowItem handles both and asks shouldTransitionToProximityEnrollment from
// inside it.
void ProximityZeltEnrollmentManager::whenTransitionIsKnown(std::function<void()> known) {
    manager_->whenScriptKnown(std::move(known));
}

// A new host replaces the earlier one, and an empty pointer stops template notices from being
// passed on.
void ProximityZeltEnrollmentManager::setSecondPartyHost(std::weak_ptr<HXSecondPartyHost> host) {
    std::lock_guard lock(mutex_);
    host_ = std::move(host);
}

void ProximityZeltEnrollmentManager::setViewControllerPresentationDelegate(
    std::weak_ptr<ProximityZeltEnrollmentPresentationDelegate> delegate) {
    std::lock_guard lock(mutex_);
    presentationDelegate_ = std::move(delegate);
}

void ProximityZeltEnrollmentManager::startTemplateViewIfNeeded() { manager_->startTemplateViewIfNeeded(); }
void ProximityZeltEnrollmentManager::stopTemplateViewIfNeeded() { manager_->stopTemplateViewIfNeeded(); }

std::shared_ptr<platform::ui::OnboardingTemplateView> ProximityZeltEnrollmentManager::templateView() {
    return manager_->templateView();
}

void ProximityZeltEnrollmentManager::userCancelled() { manager_->userCancelled(); }

// This and the getters below return references into the platform's manager, not copies, so a
// caller must not keep one beyond the life of that manager.
const platform::ui::Property<bool>& ProximityZeltEnrollmentManager::isForwardNavigateItemHidden() const {
    return manager_->isForwardNavigateItemHidden;
}
const platform::ui::Property<bool>& ProximityZeltEnrollmentManager::isBackwardNavigateItemHidden() const {
    return manager_->isBackwardNavigateItemHidden;
}
const platform::ui::Property<bool>& ProximityZeltEnrollmentManager::isLinkNavigateItemHidden() const {
    return manager_->isLinkNavigateItemHidden;
}
const platform::ui::Property<std::optional<std::string>>& ProximityZeltEnrollmentManager::statusMessage() const {
    return manager_->statusMessage;
}
const platform::ui::Property<std::optional<platform::ui::Color>>&
ProximityZeltEnrollmentManager::billboardBackgroundColor() const {
    return manager_->billboardBackgroundColor;
}

void ProximityZeltEnrollmentManager::secondPartyHasNewTemplate() {
    std::shared_ptr<HXSecondPartyHost> host;
    {
        std::lock_guard lock(mutex_);
        // Takes a strong reference under the lock so the host survives the call, then calls it
        // unlocked. The mutex is not recursive, so a host that called setSecondPartyHost from
        // inside the notice would otherwise deadlock.
        host = host_.lock();
    }
    if (host) host->secondPartyHasNewTemplate();
}

void ProximityZeltEnrollmentManager::proximityEnrollmentManagerNeedsToDisplayViewController(
    std::shared_ptr<platform::ui::ViewController> viewController) {
    std::shared_ptr<ProximityZeltEnrollmentPresentationDelegate> delegate;
    {
        std::lock_guard lock(mutex_);
        delegate = presentationDelegate_.lock();
    }
    // With no live delegate the view controller is released and nothing is displayed.
    if (delegate) delegate->proximityZeltEnrollmentManagerNeedsToDisplayViewController(std::move(viewController));
}

// A request that finds no delegate is not kept, so one set afterwards is not told of it.
void ProximityZeltEnrollmentManager::proximityEnrollmentManagerRequestsTransition() {
    std::shared_ptr<ProximityZeltEnrollmentTransitionDelegate> delegate;
    {
        std::lock_guard lock(mutex_);
        delegate = transitionDelegate_.lock();
    }
    if (delegate) delegate->proximityZeltEnrollmentManagerRequestsTransition();
}
