#include "platform/ipc/ServiceClient.h"

namespace platform::ipc {

ServiceClient::ServiceClient(ServiceConnection::Options options) : options_(std::move(options)) {}

ServiceClient::~ServiceClient() = default;

void ServiceClient::setForgottenHandler(std::function<void()> handler) {
    std::lock_guard lock(mutex_);
    forgotten_ = std::move(handler);
}

ServiceConnection& ServiceClient::connection() {
    std::function<void()> forgotten;
    ServiceConnection* current = nullptr;
    {
        std::lock_guard lock(mutex_);
        if (!connection_ || connection_->isInvalidated()) {
            if (connection_) forgotten = forgotten_;
            connection_ = std::make_unique<ServiceConnection>(options_);
            if (forgotten_) connection_->setInterruptionHandler(forgotten_);
            connection_->resume();
        }
        current = connection_.get();
    }
    if (forgotten) forgotten();
    return *current;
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
