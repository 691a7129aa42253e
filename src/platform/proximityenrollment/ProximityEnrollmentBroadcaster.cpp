/*
 * Turns a delay and a start call into one timed callback on the main queue. startBroadcasting()
 * and setRequestAfterSeconds() may come in either order, since both end in planRequest(), which
 * acts once it finds the two conditions met. The handler is looked up when the timer fires, so it
 * may be set after the request was planned.
 */
#include "platform/proximityenrollment/ProximityEnrollmentBroadcaster.h"

#include "platform/dispatch/Clock.h"
#include "platform/dispatch/DispatchQueue.h"

#include <chrono>

namespace platform::proximityenrollment {

ProximityEnrollmentBroadcaster::ProximityEnrollmentBroadcaster(std::optional<double> requestAfterSeconds)
    : requestAfterSeconds_(requestAfterSeconds) {}

ProximityEnrollmentBroadcaster::~ProximityEnrollmentBroadcaster() {
    // The queued lambda holds just a weak pointer, so this object can die while its request is
    // still pending.
    if (pendingRequest_) pendingRequest_->cancel();
}

void ProximityEnrollmentBroadcaster::setRequestHandler(std::function<void()> handler) {
    std::lock_guard lock(mutex_);
    handler_ = std::move(handler);
}

bool ProximityEnrollmentBroadcaster::isBroadcasting() const {
    std::lock_guard lock(mutex_);
    return broadcasting_;
}

void ProximityEnrollmentBroadcaster::startBroadcasting() {
    {
        std::lock_guard lock(mutex_);
        if (broadcasting_) return;
        broadcasting_ = true;
    }
    log_.write(log::Level::Default, "Broadcasting for nearby-device enrollment");
    planRequest();
}

void ProximityEnrollmentBroadcaster::setRequestAfterSeconds(std::optional<double> requestAfterSeconds) {
    {
        std::lock_guard lock(mutex_);
        requestAfterSeconds_ = requestAfterSeconds;
    }
    planRequest();
}

void ProximityEnrollmentBroadcaster::planRequest() {
    double seconds = 0;
    {
        std::lock_guard lock(mutex_);
        // requestPlanned_ is not reset, so one broadcaster plans at most one request: after a
        // delay of 2 was planned, a new delay of 5 is stored but changes nothing.
        if (!broadcasting_ || !requestAfterSeconds_ || requestPlanned_) return;
        requestPlanned_ = true;
        seconds = *requestAfterSeconds_;
    }
    std::weak_ptr<ProximityEnrollmentBroadcaster> weak = weak_from_this();
    const auto delay = std::chrono::duration_cast<Duration>(std::chrono::duration<double>(seconds));
    auto request = DispatchQueue::main()->asyncAfter(delay, [weak] {
        auto self = weak.lock();
        if (!self) return;
        std::function<void()> handler;
        {
            std::lock_guard lock(self->mutex_);
            // Copied out so that it runs without mutex_, which is not recursive: a handler that
            // calls setRequestHandler() would otherwise deadlock.
            handler = self->handler_;
        }
        self->log_.write(log::Level::Default, "A nearby device asks to enrol this machine");
        if (handler) handler();
    });
    std::lock_guard lock(mutex_);
    pendingRequest_ = std::move(request);
}

}  // namespace platform::proximityenrollment
