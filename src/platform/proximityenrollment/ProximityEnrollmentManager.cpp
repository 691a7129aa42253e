#include "platform/proximityenrollment/ProximityEnrollmentManager.h"

#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/proximityenrollment/ProximityEnrollmentBroadcaster.h"
#include "platform/proximityenrollment/ProximityEnrollmentSheetController.h"
#include "platform/ui/StackView.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/onboarding/OnboardingTemplateView.h"

namespace platform::proximityenrollment {

std::shared_ptr<ProximityEnrollmentManager> ProximityEnrollmentManager::make(
    std::shared_ptr<ProximityEnrollmentBroadcaster> broadcaster, std::shared_ptr<PowerOffPrimitives> powerOff,
    ProximityEnrollmentScript script) {
    auto manager = std::make_shared<ProximityEnrollmentManager>(Token{}, std::move(broadcaster), std::move(powerOff),
                                                                std::move(script));
    std::weak_ptr<ProximityEnrollmentManager> weak = manager;
    manager->broadcaster_->setRequestHandler([weak] {
        if (auto self = weak.lock()) self->nearbyDeviceAsked();
    });
    return manager;
}

std::shared_ptr<ProximityEnrollmentManager> ProximityEnrollmentManager::makeForMachine(
    std::shared_ptr<PowerOffPrimitives> powerOff) {
    auto script = ProximityEnrollmentScript::read();
    auto broadcaster = std::make_shared<ProximityEnrollmentBroadcaster>(script.requestAfterSeconds);
    return make(std::move(broadcaster), std::move(powerOff), std::move(script));
}

ProximityEnrollmentManager::ProximityEnrollmentManager(Token, std::shared_ptr<ProximityEnrollmentBroadcaster> broadcaster,
                                                       std::shared_ptr<PowerOffPrimitives> powerOff,
                                                       ProximityEnrollmentScript script)
    : broadcaster_(std::move(broadcaster)),
      powerOff_(std::move(powerOff)),
      script_(std::move(script)),
      movesIntoEnrollment_(script_.movesIntoEnrollment) {
    isForwardNavigateItemHidden.set(script_.forwardNavigateItemHidden);
    isBackwardNavigateItemHidden.set(script_.backwardNavigateItemHidden);
    isLinkNavigateItemHidden.set(script_.linkNavigateItemHidden);
    statusMessage.set(script_.statusMessage);
    billboardBackgroundColor.set(script_.billboardBackgroundColor);
}

ProximityEnrollmentManager::~ProximityEnrollmentManager() = default;

void ProximityEnrollmentManager::setSecondPartyHost(std::weak_ptr<ProximityEnrollmentHost> host) {
    std::lock_guard lock(mutex_);
    host_ = std::move(host);
}

void ProximityEnrollmentManager::setViewControllerPresentationDelegate(
    std::weak_ptr<ProximityEnrollmentPresentationDelegate> delegate) {
    std::lock_guard lock(mutex_);
    presentationDelegate_ = std::move(delegate);
}

void ProximityEnrollmentManager::setTransitionDelegate(std::weak_ptr<ProximityEnrollmentTransitionDelegate> delegate) {
    std::lock_guard lock(mutex_);
    transitionDelegate_ = std::move(delegate);
}

void ProximityEnrollmentManager::startBroadcasting() { broadcaster_->startBroadcasting(); }

void ProximityEnrollmentManager::nearbyDeviceAsked() {
    if (movesIntoEnrollment_.exchange(true)) return;
    log_.write(log::Level::Default, "Moving into nearby-device enrollment");
    std::shared_ptr<ProximityEnrollmentTransitionDelegate> delegate;
    {
        std::lock_guard lock(mutex_);
        delegate = transitionDelegate_.lock();
    }
    if (delegate) delegate->proximityEnrollmentManagerRequestsTransition();
}

void ProximityEnrollmentManager::userCancelled() {
    movesIntoEnrollment_ = false;
    log_.write(log::Level::Default, "The person left nearby-device enrollment");
}

// MARK: - The screen

std::shared_ptr<ui::OnboardingTemplateView> ProximityEnrollmentManager::templateView() {
    assertMainThread("ProximityEnrollmentManager::templateView");
    if (!templateView_) templateView_ = buildTemplateView();
    return templateView_;
}

std::shared_ptr<ui::OnboardingTemplateView> ProximityEnrollmentManager::buildTemplateView() {
    auto screen = std::make_shared<ui::OnboardingTemplateView>(script_.title, script_.message);
    screen->setIconSymbol("laptopcomputer.and.iphone");
    auto buttons = std::make_shared<ui::StackView>(ui::Orientation::Horizontal);
    buttons->spacing.set(12);
    std::weak_ptr<ProximityEnrollmentManager> weak = weak_from_this();
    auto addButton = [&](const char* title, const char* identifier, void (ProximityEnrollmentManager::*press)()) {
        auto button = std::make_shared<ui::Button>(title, [weak, press](ui::Control&) {
            if (auto self = weak.lock()) ((*self).*press)();
        });
        button->accessibilityIdentifier.set(identifier);
        button->accessibilityLabel.set(title);
        buttons->addView(button, ui::StackGravity::Center);
    };
    if (script_.offersShutDown) addButton("Shut Down", kShutDownButtonIdentifier, &ProximityEnrollmentManager::shutDown);
    if (script_.offersRestart) addButton("Restart", kRestartButtonIdentifier, &ProximityEnrollmentManager::restart);
    screen->setContentView(buttons);
    return screen;
}

void ProximityEnrollmentManager::startTemplateViewIfNeeded() {
    assertMainThread("ProximityEnrollmentManager::startTemplateViewIfNeeded");
    if (started_) return;
    started_ = true;
    if (!script_.sheets.empty()) presentSheet(0);
}

void ProximityEnrollmentManager::stopTemplateViewIfNeeded() {
    assertMainThread("ProximityEnrollmentManager::stopTemplateViewIfNeeded");
    started_ = false;
}

void ProximityEnrollmentManager::presentSheet(std::size_t index) {
    if (!started_ || index >= script_.sheets.size()) return;
    std::shared_ptr<ProximityEnrollmentPresentationDelegate> delegate;
    {
        std::lock_guard lock(mutex_);
        delegate = presentationDelegate_.lock();
    }
    if (!delegate) return;
    std::function<void()> next;
    if (index + 1 < script_.sheets.size()) {
        std::weak_ptr<ProximityEnrollmentManager> weak = weak_from_this();
        next = [weak, index] {
            if (auto self = weak.lock()) self->presentSheet(index + 1);
        };
    }
    delegate->proximityEnrollmentManagerNeedsToDisplayViewController(
        std::make_shared<ProximityEnrollmentSheetController>(script_.sheets[index], std::move(next)));
}

// MARK: - Power

void ProximityEnrollmentManager::shutDown() {
    log_.write(log::Level::Default, "Nearby-device enrollment shuts the computer down");
    if (powerOff_) powerOff_->shutDown();
}

void ProximityEnrollmentManager::restart() {
    log_.write(log::Level::Default, "Nearby-device enrollment restarts the computer");
    if (powerOff_) powerOff_->reboot();
}

}  // namespace platform::proximityenrollment
