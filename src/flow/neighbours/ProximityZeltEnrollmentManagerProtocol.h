#pragma once
// The platform's nearby-device enrollment manager: a nearby device that can
// drive device enrollment finds this machine through its broadcast, and may
// ask it to move on to enrollment. Made before any user exists, or never.
//
// The country pane is its transition delegate: it starts the broadcast when
// it is shown and moves on when the manager asks. The manager may call the
// delegate on any thread; the delegate is held weakly.

#include <memory>

class ProximityZeltEnrollmentTransitionDelegate {
public:
    virtual ~ProximityZeltEnrollmentTransitionDelegate() = default;
    // The nearby device asks this machine to move on to enrollment.
    virtual void proximityZeltEnrollmentManagerRequestsTransition() = 0;
};

class ProximityZeltEnrollmentManagerProtocol {
public:
    virtual ~ProximityZeltEnrollmentManagerProtocol() = default;
    virtual void setTransitionDelegate(std::weak_ptr<ProximityZeltEnrollmentTransitionDelegate> delegate) = 0;
    // Announces the machine to nearby devices; returns at once.
    virtual void startBroadcasting() = 0;
    // The machine must move to enrollment through the nearby device, so the
    // country choice is passed over.
    virtual bool shouldTransitionToProximityEnrollment() const = 0;
};
