/*
 * Fetches a signed-in account's storage entries and usage from the per-user agent and holds them
 * for readers on other threads. fetchOnce() lets one request through until it is re-armed, and the
 * reply goes to store(), which writes it on the serial queue. Readers go through the same queue,
 * while the mutex guards just the fetch flag and the latch. To make readers wait for a reply, the
 * latch has to be created before that reply is stored.
 */
#include "cloudaccount/CirrantStorageInfo.h"

#include "app/panes/HXLogManager.h"
#include "flow/neighbours/HXUAProtocol.h"

namespace {

constexpr const char* kLoginSuccessful = "-[CirrantManager loginSuccessful:]";

std::size_t countOf(const platform::Value& services) {
    const platform::Array* entries = services.arrayValue();
    return entries ? entries->size() : 0;
}

}  // namespace

std::shared_ptr<CirrantStorageInfo> CirrantStorageInfo::make() { return std::make_shared<CirrantStorageInfo>(); }

CirrantStorageInfo::CirrantStorageInfo()
    : queue_(platform::DispatchQueue::makeSerial("corvane.PelwickX.storageBasedServicesInfo",
                                                 platform::QoS::UserInteractive)) {}

void CirrantStorageInfo::fetchOnce(const std::shared_ptr<HXUAProtocol>& userAgent) {
    {
        std::lock_guard lock(mutex_);
        if (fetchStarted_) return;
        fetchStarted_ = true;
    }
    // Storing an empty pair without an agent still opens a pending latch, so waiting readers are
    // released.
    if (!userAgent) return store(std::nullopt, std::nullopt);
    std::weak_ptr<CirrantStorageInfo> weak = weak_from_this();
    userAgent->getCirrantStorageBasedServicesInfo(
        [weak](std::optional<platform::Value> services, std::optional<platform::Value> usage) {
            if (auto self = weak.lock()) self->store(std::move(services), std::move(usage));
        });
}

void CirrantStorageInfo::rearm() {
    std::lock_guard lock(mutex_);
    fetchStarted_ = false;
}

void CirrantStorageInfo::requireDetermination() {
    std::lock_guard lock(mutex_);
    // A second call before the reply keeps the existing latch; replacing it would strand readers
    // already holding the first one.
    if (!determination_) determination_ = std::make_shared<platform::DispatchLatch>();
}

std::shared_ptr<platform::DispatchLatch> CirrantStorageInfo::determination() const {
    std::lock_guard lock(mutex_);
    return determination_;
}

void CirrantStorageInfo::store(std::optional<platform::Value> services, std::optional<platform::Value> usage) {
    queue_->async([self = shared_from_this(), services = std::move(services), usage = std::move(usage)] {
        self->services_ = services.value_or(platform::Value());
        self->usage_ = usage.value_or(platform::Value());
        HXLOGF_AT(kLoginSuccessful, "Storage based services info: {} services, storage usage {}",
                  countOf(self->services_), self->usage_.isDictionary() ? "known" : "unknown");
        // The latch is taken out under the mutex but signalled after both values are written and
        // the lock is released. A woken reader then queues behind this block and gets the new
        // values.
        std::shared_ptr<platform::DispatchLatch> determination;
        {
            std::lock_guard lock(self->mutex_);
            determination = std::move(self->determination_);
            self->determination_.reset();
        }
        if (determination) determination->signal();
    });
}

platform::Value CirrantStorageInfo::services() const {
    platform::Value services;
    queue_->sync([&] { services = services_; });
    return services;
}

platform::Value CirrantStorageInfo::usage() const {
    platform::Value usage;
    queue_->sync([&] { usage = usage_; });
    return usage;
}
