/*
 * Asks the retail-demonstration service once for its status and, when it offers credentials, for
 * this computer's enrollment, then answers questions from the stored result. make() starts the
 * asking, learned() stores both answers together under the mutex and releases the callbacks parked
 * by whenKnown(). The questions take the same mutex briefly, so they can be put from any thread
 * while the answers are still on their way.
 */
#include "management/retail/RetailDemoAccess.h"

#include "app/panes/HXLogManager.h"
#include "platform/retail/RetailDemoServiceClient.h"

std::shared_ptr<RetailDemoAccess> RetailDemoAccess::shared() {
    static const std::shared_ptr<RetailDemoAccess> access =
        make(std::make_shared<platform::retail::RetailDemoServiceClient>());
    return access;
}

std::shared_ptr<RetailDemoAccess> RetailDemoAccess::make(std::shared_ptr<platform::retail::RetailDemoService> service) {
    auto access = std::make_shared<RetailDemoAccess>(Token{}, std::move(service));
    // Asked here and not in the constructor, because weak_from_this() yields nothing until a
    // shared_ptr owns the object.
    access->askService();
    return access;
}

RetailDemoAccess::RetailDemoAccess(Token, std::shared_ptr<platform::retail::RetailDemoService> service)
    : service_(std::move(service)) {}

void RetailDemoAccess::askService() {
    std::weak_ptr<RetailDemoAccess> weak = weak_from_this();
    service_->serviceStatus([weak](platform::retail::RetailServiceStatus status) {
        auto self = weak.lock();
        if (!self) return;
        if (!status.offersCredentials) return self->learned(status, false);
        HXLOG_AT("+[QuennetConfigurationViewController sharedInstance]_block_invoke", "Using VitrelCore.");
        self->service_->isDeviceEnrolled([weak, status](bool enrolled) {
            if (auto again = weak.lock()) again->learned(status, enrolled);
        });
    });
}

void RetailDemoAccess::learned(platform::retail::RetailServiceStatus status, bool enrolled) {
    std::vector<std::function<void()>> waiting;
    {
        std::lock_guard lock(mutex_);
        status_ = status;
        enrolled_ = enrolled;
        known_ = true;
        // The list is taken out under the lock and run after it is released, so a callback may put
        // any question here without locking the mutex twice.
        waiting.swap(waiting_);
    }
    for (auto& known : waiting) known();
}

void RetailDemoAccess::whenKnown(std::function<void()> known) {
    {
        std::lock_guard lock(mutex_);
        // Testing and parking under one lock means learned() cannot slip in between and leave this
        // callback waiting.
        if (!known_) return waiting_.push_back(std::move(known));
    }
    known();
}

bool RetailDemoAccess::isKnown() const {
    std::lock_guard lock(mutex_);
    return known_;
}

bool RetailDemoAccess::isVitrelKitAvailable() const {
    std::lock_guard lock(mutex_);
    return status_.offersCredentials;
}

bool RetailDemoAccess::offersDownload() const {
    std::lock_guard lock(mutex_);
    return status_.offersCredentials && status_.offersDownload;
}

bool RetailDemoAccess::isDeviceEnrolledOnGelbin() const {
    std::lock_guard lock(mutex_);
    return status_.offersCredentials && enrolled_;
}

bool RetailDemoAccess::shouldSkipQuennet(bool userSaidNoInternetForNow) const {
    if (userSaidNoInternetForNow) {
        HXLOG_AT("-[QuennetConfigurationViewController shouldSkipQuennet]",
                 "Skipping Quennet enrollment flow due to lack of wifi.");
        return true;
    }
    // With the service there, enrolled gives false (show the pane) and not enrolled gives true.
    if (isVitrelKitAvailable()) return !isDeviceEnrolledOnGelbin();
    HXLOG_AT("-[QuennetConfigurationViewController shouldSkipQuennet]", "Fatal Error: VitrelKit not loaded.");
    return true;
}
