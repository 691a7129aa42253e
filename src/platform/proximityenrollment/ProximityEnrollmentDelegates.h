#pragma once
// What the nearby-device enrollment manager calls back: the pane that hosts
// its screen, the one that presents its sheets, the one that moves the flow
// on when a nearby device asks, and the power-off primitives it is lent.
// The manager holds them weakly (the primitives strongly) and may call them
// on any thread unless said otherwise.

#include <memory>

namespace platform::ui {
class ViewController;
}

namespace platform::proximityenrollment {

// The pane that shows the manager's template view.
class ProximityEnrollmentHost {
public:
    virtual ~ProximityEnrollmentHost() = default;
    // The manager replaced its template view.
    virtual void secondPartyHasNewTemplate() = 0;
};

class ProximityEnrollmentPresentationDelegate {
public:
    virtual ~ProximityEnrollmentPresentationDelegate() = default;
    // Show `viewController` as a sheet, in place of any shown before (main thread).
    virtual void proximityEnrollmentManagerNeedsToDisplayViewController(
        std::shared_ptr<ui::ViewController> viewController) = 0;
};

class ProximityEnrollmentTransitionDelegate {
public:
    virtual ~ProximityEnrollmentTransitionDelegate() = default;
    // A nearby device asks this machine to move on to enrollment.
    virtual void proximityEnrollmentManagerRequestsTransition() = 0;
};

// Shutting the computer down and restarting it; both return at once.
class PowerOffPrimitives {
public:
    virtual ~PowerOffPrimitives() = default;
    virtual void shutDown() = 0;
    virtual void reboot() = 0;
};

}  // namespace platform::proximityenrollment
