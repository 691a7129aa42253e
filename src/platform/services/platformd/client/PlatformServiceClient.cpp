/*
 * Forwards calls to one interface of the platform-services process. The constructor fixes the
 * service name, object path and bus address; call() then bounds the time-out, packs its arguments
 * into an ipc::Call and hands it with both handlers to the ServiceClient.
 */
#include "platform/services/platformd/client/PlatformServiceClient.h"

#include <algorithm>

namespace platform::platformd {

PlatformServiceClient::PlatformServiceClient(std::string interfaceName, std::string busAddress)
    : service_({kServiceName, kObjectPath, std::move(interfaceName), std::move(busAddress), 0}) {}

PlatformServiceClient::~PlatformServiceClient() = default;

void PlatformServiceClient::call(std::string member, platform::ipc::Arguments arguments,
                                 std::vector<platform::ipc::WireType> replyTypes, platform::ipc::ReplyHandler onReply,
                                 platform::ipc::ErrorHandler onError, platform::ipc::Timeout timeout,
                                 std::vector<std::string> replySecretKeys) {
    // Zero or a negative time-out means the default, not an endless wait. Longer bounds are cut:
    // five minutes becomes two.
    if (timeout <= platform::ipc::Timeout::zero())
        timeout = kDefaultTimeout;
    timeout = std::min(timeout, kLongestTimeout);
    service_.send(platform::ipc::Call{std::move(member), std::move(arguments), std::move(replyTypes), timeout,
                                      std::move(replySecretKeys)},
                  std::move(onReply), std::move(onError));
}

}  // namespace platform::platformd
