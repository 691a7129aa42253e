#pragma once
// The process's one connection to the retail-demonstration service and the
// questions other parts ask before the retail pane ever shows: whether the
// service is usable, whether this computer is enrolled as a demonstration
// unit, and the two together (shouldSkipQuennet), which the update manager
// also asks.
//
// The service is asked once, when the access is made; until its answers
// come (within the service client's bound) the questions answer as for a
// machine without the service, so no caller ever waits on a thread.
// whenKnown() tells when they have come. Any thread.

#include "platform/retail/RetailDemoService.h"

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class RetailDemoAccess : public std::enable_shared_from_this<RetailDemoAccess> {
    struct Token {};

public:
    // The process's, over the platform services on the system bus.
    static std::shared_ptr<RetailDemoAccess> shared();
    static std::shared_ptr<RetailDemoAccess> make(std::shared_ptr<platform::retail::RetailDemoService> service);
    RetailDemoAccess(Token, std::shared_ptr<platform::retail::RetailDemoService> service);

    const std::shared_ptr<platform::retail::RetailDemoService>& service() const { return service_; }

    // Runs `known` once the service's answers are in (at once when they are).
    void whenKnown(std::function<void()> known);
    bool isKnown() const;

    bool isVitrelKitAvailable() const;
    bool offersDownload() const;
    bool isDeviceEnrolledOnGelbin() const;
    // Yes when the person went on without a network, or the computer is not
    // a demonstration unit, or there is no service; no means: a demonstration unit.
    bool shouldSkipQuennet(bool userSaidNoInternetForNow) const;

private:
    void askService();
    void learned(platform::retail::RetailServiceStatus status, bool enrolled);

    const std::shared_ptr<platform::retail::RetailDemoService> service_;
    mutable std::mutex mutex_;
    bool known_ = false;
    platform::retail::RetailServiceStatus status_;
    bool enrolled_ = false;
    std::vector<std::function<void()>> waiting_;
};
