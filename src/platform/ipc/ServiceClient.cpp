#include "platform/ipc/ServiceClient.h"

namespace platform::ipc {

ServiceClient::ServiceClient(ServiceConnection::Options options) : options_(std::move(options)) {}

ServiceClient::~ServiceClient() = default;

ServiceConnection& ServiceClient::connection() {
    std::lock_guard lock(mutex_);
    if (!connection_ || connection_->isInvalidated()) {
        connection_ = std::make_unique<ServiceConnection>(options_);
        connection_->resume();
    }
    return *connection_;
}

void ServiceClient::send(Call call, ReplyHandler onReply, ErrorHandler onError) {
    connection().send(std::move(call), std::move(onReply), std::move(onError));
}

std::optional<Arguments> ServiceClient::ask(Call call) {
    std::optional<Arguments> answer;
    const std::size_t expected = call.replyTypes.size();
    connection().sendSynchronously(
        std::move(call),
        [&answer, expected](Arguments reply) {
            if (reply.size() == expected) answer = std::move(reply);
        },
        [](const Error&) {});
    return answer;
}

}  // namespace platform::ipc
