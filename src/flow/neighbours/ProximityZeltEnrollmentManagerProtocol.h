#pragma once
// The platform's nearby-device enrollment manager: a nearby device that can
// drive device enrollment finds this machine through its broadcast, and may
// ask it to move on to enrollment, whose screen the manager draws itself.
// Made before any user exists, or never.
//
// The country pane is its transition delegate: it starts the broadcast when
// it is shown and moves on when the manager asks. The enrollment pane hosts
// the manager's screen: it is the manager's second-party host and presents
// the sheets the manager asks for, starts and stops the screen while it is
// visible, and mirrors the observed properties onto the window's buttons.
// The manager may call its delegates and change its properties on any
// thread; the delegates and the host are held weakly. The screen itself
// (templateView, start and stop) is main-thread work.

#include "platform/ui/Color.h"
#include "platform/ui/Property.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

class HXSecondPartyHost;
namespace platform::ui {
class OnboardingTemplateView;
class ViewController;
}  // namespace platform::ui

class ProximityZeltEnrollmentTransitionDelegate {
public:
    virtual ~ProximityZeltEnrollmentTransitionDelegate() = default;
    // The nearby device asks this machine to move on to enrollment.
    virtual void proximityZeltEnrollmentManagerRequestsTransition() = 0;
};

class ProximityZeltEnrollmentPresentationDelegate {
public:
    virtual ~ProximityZeltEnrollmentPresentationDelegate() = default;
    // Show `viewController` as a sheet, in place of any shown before (main thread).
    virtual void proximityZeltEnrollmentManagerNeedsToDisplayViewController(
        std::shared_ptr<platform::ui::ViewController> viewController) = 0;
};

class ProximityZeltEnrollmentManagerProtocol {
public:
    virtual ~ProximityZeltEnrollmentManagerProtocol() = default;
    virtual void setTransitionDelegate(std::weak_ptr<ProximityZeltEnrollmentTransitionDelegate> delegate) = 0;
    // Announces the machine to nearby devices; returns at once.
    virtual void startBroadcasting() = 0;
    // The machine must move to enrollment through the nearby device, so the
    // country choice is passed over and the enrollment pane runs. Answered
    // from what the manager holds now, never waiting.
    virtual bool shouldTransitionToProximityEnrollment() const = 0;
    // Calls `known` once the manager knows what its nearby device wants (at
    // once when it does already), on any thread, within the manager's own
    // bound; shouldTransitionToProximityEnrollment() then answers for sure.
    virtual void whenTransitionIsKnown(std::function<void()> known) = 0;

    // The enrollment pane's side.
    virtual void setSecondPartyHost(std::weak_ptr<HXSecondPartyHost> host) = 0;
    virtual void setViewControllerPresentationDelegate(
        std::weak_ptr<ProximityZeltEnrollmentPresentationDelegate> delegate) = 0;
    virtual void startTemplateViewIfNeeded() = 0;
    virtual void stopTemplateViewIfNeeded() = 0;
    virtual std::shared_ptr<platform::ui::OnboardingTemplateView> templateView() = 0;
    // The person left the enrollment.
    virtual void userCancelled() = 0;

    // The observed properties: what the manager's screen asks of the window.
    virtual const platform::ui::Property<bool>& isForwardNavigateItemHidden() const = 0;
    virtual const platform::ui::Property<bool>& isBackwardNavigateItemHidden() const = 0;
    virtual const platform::ui::Property<bool>& isLinkNavigateItemHidden() const = 0;
    virtual const platform::ui::Property<std::optional<std::string>>& statusMessage() const = 0;
    virtual const platform::ui::Property<std::optional<platform::ui::Color>>& billboardBackgroundColor() const = 0;
};
