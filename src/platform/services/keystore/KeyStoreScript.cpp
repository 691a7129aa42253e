/*
 * Keeps what a test scripts and observes: reply queues by selector, captured requests, the scalar
 * positions of addressed bytes, and the last notification port. One mutex guards all of it, and
 * getters return copies, so callers never hold a reference into guarded data. User clients take
 * replies and add requests while the test queues and inspects them from outside.
 */
#include "platform/services/keystore/KeyStoreScript.h"

namespace platform::keystore {

KeyStoreScript::KeyStoreScript() {
    // The protection method: command, argument, request address, request length.
    addressed_[84] = {{2, 3}};
}

// Each pair gives zero-based scalar indexes, address first, then length. {84, {{2, 3}}} means
// scalars[2] is the address and scalars[3] the length; method 15 passes four such pairs.
std::map<std::uint32_t, std::vector<KeyStoreScript::AddressedArguments>> KeyStoreScript::storeAddressedArguments() {
    return {
        {2, {{2, 3}, {4, 5}}},                    // create a bag: two byte strings
        {5, {{2, 3}}},                            // set the system bag with a passcode
        {9, {{1, 2}}},                            // unlock the device
        {12, {{1, 2}}},                           // unlock a bag
        {15, {{3, 4}, {5, 6}, {7, 8}, {9, 10}}},  // change a secret under a key-encrypting key
        {18, {{1, 2}}},                           // recover with an escrow bag (packed)
        {21, {{3, 4}}},                           // set the backup bag
        {30, {{1, 2}}},                           // set the configuration
        {33, {{5, 6}}},                           // create the stash
        {38, {{2, 3}}},                           // create an authorisation token
        {42, {{2, 3}}},                           // verify a password (packed)
        {74, {{0, 1}}},                           // disk-encryption keys: the DER request
        {75, {{0, 1}}},
        {76, {{1, 2}}},
        {77, {{0, 1}}},
        {84, {{2, 3}}},                           // protection commands
        {99, {{0, 1}}},
        {155, {{1, 2}}},                          // passcode derivation
        {159, {{1, 2}}},                          // authentication items
    };
}

void KeyStoreScript::queueReply(std::uint32_t selector, Reply reply) {
    std::lock_guard lock(mutex_);
    // Replies to one selector come out in the order queued, and selectors do not affect each
    // other.
    replies_[selector].push_back(std::move(reply));
}

std::optional<KeyStoreScript::Reply> KeyStoreScript::takeReply(std::uint32_t selector) {
    std::lock_guard lock(mutex_);
    auto it = replies_.find(selector);
    // A used-up queue stays in the map, so an empty one must be treated like a missing one;
    // front() on it would be undefined.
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

// Switching capture off keeps the requests already recorded; clear() removes them.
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
    // The flag is tested again under the lock, because it may have changed since the caller asked
    // capturing().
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

// Drops replies and requests only. The capture flag, the argument positions and the notification
// port survive, so a test can go on to its next case without setting them again.
void KeyStoreScript::clear() {
    std::lock_guard lock(mutex_);
    replies_.clear();
    requests_.clear();
}

void KeyStoreScript::setAddressedArguments(std::uint32_t selector, AddressedArguments arguments) {
    // Takes no lock itself: the vector overload locks, and locking this non-recursive mutex twice
    // on one thread would be undefined behaviour.
    setAddressedArguments(selector, std::vector<AddressedArguments>{arguments});
}

void KeyStoreScript::setAddressedArguments(std::uint32_t selector, std::vector<AddressedArguments> arguments) {
    std::lock_guard lock(mutex_);
    // Replaces the selector's pairs rather than adding to them; an empty vector leaves it with
    // none.
    addressed_[selector] = std::move(arguments);
}

std::optional<KeyStoreScript::AddressedArguments> KeyStoreScript::addressedArguments(std::uint32_t selector) const {
    // The lock is taken and released inside this call, so none may be held here.
    auto all = allAddressedArguments(selector);
    if (all.empty()) return std::nullopt;
    return all.front();
}

std::vector<KeyStoreScript::AddressedArguments> KeyStoreScript::allAddressedArguments(std::uint32_t selector) const {
    std::lock_guard lock(mutex_);
    auto it = addressed_.find(selector);
    if (it == addressed_.end()) return {};
    return it->second;
}

void KeyStoreScript::setNotificationPort(NotificationPort port) {
    std::lock_guard lock(mutex_);
    notificationPort_ = port;
}

std::optional<KeyStoreScript::NotificationPort> KeyStoreScript::notificationPort() const {
    std::lock_guard lock(mutex_);
    return notificationPort_;
}

}  // namespace platform::keystore
