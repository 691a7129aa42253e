#pragma once
// The broadcaster of the remote-setup sharing service: announces this
// machine to nearby devices, and tells its listener when one asks the
// machine to enrol. The stand-in's nearby device asks when its script says
// so ("RequestAfterSeconds" after broadcasting starts), on the main queue's
// clock, so tests drive it with the manual clock.
//
// startBroadcasting() may be called any number of times from any thread;
// the first call starts the broadcast, later ones change nothing. The
// script may come after the broadcast started (setRequestAfterSeconds): the
// nearby device then asks that long after the script came.

#include "platform/dispatch/Timer.h"
#include "platform/log/Log.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace platform::proximityenrollment {

class ProximityEnrollmentBroadcaster : public std::enable_shared_from_this<ProximityEnrollmentBroadcaster> {
public:
    // `requestAfterSeconds`: when a nearby device asks once broadcasting, or never.
    explicit ProximityEnrollmentBroadcaster(std::optional<double> requestAfterSeconds = std::nullopt);
    ~ProximityEnrollmentBroadcaster();

    // Called on the main queue when a nearby device asks to enrol.
    void setRequestHandler(std::function<void()> handler);
    void startBroadcasting();
    bool isBroadcasting() const;
    // The script's delay, once it is known; a request already planned stays.
    void setRequestAfterSeconds(std::optional<double> requestAfterSeconds);

private:
    // Plans the nearby device's request when broadcasting with a delay and
    // none is planned yet.
    void planRequest();

    std::optional<double> requestAfterSeconds_;
    mutable std::mutex mutex_;
    std::function<void()> handler_;
    bool broadcasting_ = false;
    bool requestPlanned_ = false;
    std::shared_ptr<DelayedCall> pendingRequest_;
    log::Logger log_{"corvane.platform", "proximity-enrollment"};
};

}  // namespace platform::proximityenrollment
