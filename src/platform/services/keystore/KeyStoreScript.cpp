#include "platform/services/keystore/KeyStoreScript.h"

namespace platform::keystore {

KeyStoreScript::KeyStoreScript() {
    // The protection method: command, argument, request address, request length.
    addressed_[84] = {2, 3};
}

void KeyStoreScript::queueReply(std::uint32_t selector, Reply reply) {
    std::lock_guard lock(mutex_);
    replies_[selector].push_back(std::move(reply));
}

std::optional<KeyStoreScript::Reply> KeyStoreScript::takeReply(std::uint32_t selector) {
    std::lock_guard lock(mutex_);
    auto it = replies_.find(selector);
    if (it == replies_.end() || it->second.empty()) return std::nullopt;
    Reply reply = std::move(it->second.front());
    it->second.pop_front();
    return reply;
}

std::size_t KeyStoreScript::pendingReplies() const {
    std::lock_guard lock(mutex_);
    std::size_t n = 0;
    for (const auto& [selector, queue] : replies_) n += queue.size();
    return n;
}

void KeyStoreScript::setCapturing(bool capturing) {
    std::lock_guard lock(mutex_);
    capturing_ = capturing;
}

bool KeyStoreScript::capturing() const {
    std::lock_guard lock(mutex_);
    return capturing_;
}

void KeyStoreScript::capture(Request request) {
    std::lock_guard lock(mutex_);
    if (capturing_) requests_.push_back(std::move(request));
}

std::vector<KeyStoreScript::Request> KeyStoreScript::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

std::vector<KeyStoreScript::Request> KeyStoreScript::requests(std::uint32_t selector) const {
    std::lock_guard lock(mutex_);
    std::vector<Request> out;
    for (const auto& r : requests_)
        if (r.selector == selector) out.push_back(r);
    return out;
}

void KeyStoreScript::clear() {
    std::lock_guard lock(mutex_);
    replies_.clear();
    requests_.clear();
}

void KeyStoreScript::setAddressedArguments(std::uint32_t selector, AddressedArguments arguments) {
    std::lock_guard lock(mutex_);
    addressed_[selector] = arguments;
}

std::optional<KeyStoreScript::AddressedArguments> KeyStoreScript::addressedArguments(std::uint32_t selector) const {
    std::lock_guard lock(mutex_);
    auto it = addressed_.find(selector);
    if (it == addressed_.end()) return std::nullopt;
    return it->second;
}

}  // namespace platform::keystore
