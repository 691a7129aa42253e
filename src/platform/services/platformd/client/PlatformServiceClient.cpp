#include "platform/services/platformd/client/PlatformServiceClient.h"

#include <algorithm>

namespace platform::platformd {

using platform::ipc::ServiceConnection;

PlatformServiceClient::PlatformServiceClient(std::string interfaceName, std::string busAddress)
    : options_{kServiceName, kObjectPath, std::move(interfaceName), std::move(busAddress), 0} {}

PlatformServiceClient::~PlatformServiceClient() = default;

void PlatformServiceClient::call(std::string member, platform::ipc::Arguments arguments,
                                 std::vector<platform::ipc::WireType> replyTypes, platform::ipc::ReplyHandler onReply,
                                 platform::ipc::ErrorHandler onError, platform::ipc::Timeout timeout) {
    if (timeout <= platform::ipc::Timeout::zero())
        timeout = kDefaultTimeout;
    timeout = std::min(timeout, kLongestTimeout);
    connection().send(platform::ipc::Call{std::move(member), std::move(arguments), std::move(replyTypes), timeout},
                      std::move(onReply), std::move(onError));
}

// A connection the bus dropped answers every later call at once with an
// error; the next call gets a fresh one.
ServiceConnection& PlatformServiceClient::connection() {
    std::lock_guard lock(mutex_);
    if (!connection_ || connection_->isInvalidated()) {
        connection_ = std::make_unique<ServiceConnection>(options_);
        connection_->resume();
    }
    return *connection_;
}

}  // namespace platform::platformd
