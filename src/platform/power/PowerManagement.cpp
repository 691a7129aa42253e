/*
 * Simulates a power-management service in memory: it holds assertions, registers clients for power
 * messages and tracks their answers. One mutex guards the shared state, and the facts decide which
 * requests fail. Messages go out through sendLocked, which notes the ones that need an answer;
 * answer then moves them from awaitingAnswer_ to answered_. The fire and set methods bring about
 * events and failures directly, while the wait methods block on changed_ until clients have
 * registered or answered.
 */
#include "platform/power/PowerManagement.h"

#include <algorithm>

namespace platform::power {

std::shared_ptr<PowerManagement> PowerManagement::make(PowerFacts facts) {
    // Ownership by a shared_ptr matters: registerForSystemPower hands out weak_from_this(), which
    // would be empty without it.
    return std::shared_ptr<PowerManagement>(new PowerManagement(std::move(facts)));
}

PowerManagement& PowerManagement::shared() {
    // Never destroyed: the sleep watcher's thread keeps its registration
    // until the process ends.
    static auto* const service = new std::shared_ptr<PowerManagement>(make(PowerFacts::fromMachine()));
    return **service;
}

PowerManagement::PowerManagement(PowerFacts facts) : facts_(std::move(facts)) {}

void PowerManagement::loadMachineFacts() {
    // The file is read before the lock is taken, so other callers do not wait on the disk. Only
    // the facts are replaced; held assertions and registrations stay.
    PowerFacts facts = PowerFacts::fromMachine();
    std::lock_guard lock(mutex_);
    facts_ = std::move(facts);
}

PowerFacts PowerManagement::facts() const {
    std::lock_guard lock(mutex_);
    return facts_;
}

PowerReturn PowerManagement::createAssertion(const AssertionDescription& description, AssertionID* id) {
    std::lock_guard lock(mutex_);
    // The failure checks come before an ID is taken, so a refused request uses up no ID and leaves
    // `*id` untouched.
    if (!facts_.available) return kPowerErrorNotAvailable;
    if (failingKinds_.count(description.kind) != 0) return kPowerErrorFailed;
    AssertionID assigned = nextAssertionID_++;
    assertions_.emplace(assigned, PowerAssertion{assigned, description});
    if (id) *id = assigned;
    return kPowerSuccess;
}

PowerReturn PowerManagement::releaseAssertion(AssertionID id) {
    std::lock_guard lock(mutex_);
    if (!facts_.available) return kPowerErrorNotAvailable;
    if (releaseFails_) return kPowerErrorFailed;
    // Releasing the same ID a second time gives kPowerErrorNotFound.
    return assertions_.erase(id) != 0 ? kPowerSuccess : kPowerErrorNotFound;
}

std::vector<PowerAssertion> PowerManagement::assertions() const {
    std::lock_guard lock(mutex_);
    std::vector<PowerAssertion> held;
    for (const auto& entry : assertions_) held.push_back(entry.second);
    return held;
}

PowerReturn PowerManagement::setIdleSleepDisabled(bool disabled) {
    std::lock_guard lock(mutex_);
    if (!facts_.available) return kPowerErrorNotAvailable;
    idleSleepDisabled_ = disabled;
    return kPowerSuccess;
}

bool PowerManagement::idleSleepDisabled() const {
    std::lock_guard lock(mutex_);
    return idleSleepDisabled_;
}

std::shared_ptr<SystemPowerConnection> PowerManagement::registerForSystemPower() {
    std::shared_ptr<SystemPowerConnection> connection;
    {
        std::lock_guard lock(mutex_);
        if (!facts_.available) return nullptr;
        std::uint64_t registrationID = nextRegistrationID_++;
        connection = std::make_shared<SystemPowerConnection>(weak_from_this(), registrationID);
        // The table keeps a plain pointer and no share of ownership. A connection must be
        // deregistered before it is destroyed, or sendLocked would push to a dead object.
        registrations_.emplace(registrationID, connection.get());
    }
    // Wakes waitForRegistrations. The lock is already released, so the woken thread can take it at
    // once.
    changed_.notify_all();
    return connection;
}

std::size_t PowerManagement::registrationCount() const {
    std::lock_guard lock(mutex_);
    return registrations_.size();
}

void PowerManagement::deregister(std::uint64_t registrationID) {
    std::lock_guard lock(mutex_);
    registrations_.erase(registrationID);
    // Questions still open for this registration are dropped, not marked answered, so a
    // waitForAnswers on one of them runs to its timeout. No notification is needed, as a removal
    // cannot fulfil either wait.
    std::erase_if(awaitingAnswer_, [&](const auto& entry) { return entry.second == registrationID; });
}

PowerReturn PowerManagement::answer(std::uint64_t registrationID, PowerMessageID message) {
    {
        std::lock_guard lock(mutex_);
        auto it = awaitingAnswer_.find(message);
        // An answer counts once, and only from the registration the message was sent to; a
        // repeated or foreign answer gives kPowerErrorNotFound.
        if (it == awaitingAnswer_.end() || it->second != registrationID) return kPowerErrorNotFound;
        awaitingAnswer_.erase(it);
        answered_.insert(message);
    }
    changed_.notify_all();
    return kPowerSuccess;
}

PowerReturn PowerManagement::openServicePort() const {
    std::lock_guard lock(mutex_);
    return facts_.available ? kPowerSuccess : kPowerErrorNotAvailable;
}

bool PowerManagement::hasRootDomain() const {
    std::lock_guard lock(mutex_);
    return facts_.available && facts_.rootDomainPresent;
}

PowerReturn PowerManagement::requestSystemSleep() {
    std::lock_guard lock(mutex_);
    if (!facts_.available) return kPowerErrorNotAvailable;
    if (!facts_.rootDomainPresent) return kPowerErrorNotFound;
    if (!facts_.sleepSupported) return kPowerErrorUnsupported;
    ++sleepRequests_;
    // Set at once: the request does not wait for clients to answer the message sent below.
    asleep_ = true;
    sendLocked(PowerMessageType::SystemWillSleep);
    return kPowerSuccess;
}

std::optional<Dictionary> PowerManagement::rootDomainProperties() const {
    std::lock_guard lock(mutex_);
    // No value means there is no root domain; an empty dictionary means there is one, but without
    // a lid state.
    if (!facts_.available || !facts_.rootDomainPresent) return std::nullopt;
    Dictionary properties;
    if (facts_.clamshellState) properties.emplace(PowerFacts::kClamshellStateKey, *facts_.clamshellState);
    return properties;
}

PowerSource PowerManagement::powerSource() const {
    std::lock_guard lock(mutex_);
    return facts_.powerSource;
}

// The caller must hold mutex_. Each registration gets its own message with its own ID, so answers
// can be told apart: with two clients and 7 as the next ID, they receive 7 and 8.
std::vector<PowerMessageID> PowerManagement::sendLocked(PowerMessageType type) {
    const bool needsAnswer = type == PowerMessageType::CanSystemSleep || type == PowerMessageType::SystemWillSleep;
    std::vector<PowerMessageID> sent;
    for (const auto& [registrationID, connection] : registrations_) {
        PowerMessage message{type, nextMessageID_++};
        // Noted before the push, with mutex_ held throughout, so a client on another thread that
        // answers at once still finds its entry.
        if (needsAnswer) awaitingAnswer_.emplace(message.id, registrationID);
        connection->port().push(message);
        sent.push_back(message.id);
    }
    return sent;
}

std::vector<PowerMessageID> PowerManagement::fireIdleSleepQuestion() {
    std::lock_guard lock(mutex_);
    return sendLocked(PowerMessageType::CanSystemSleep);
}

std::vector<PowerMessageID> PowerManagement::fireSleep() {
    // Unlike requestSystemSleep, this skips the checks of the facts and does not count as a sleep
    // request.
    std::lock_guard lock(mutex_);
    asleep_ = true;
    return sendLocked(PowerMessageType::SystemWillSleep);
}

std::vector<PowerMessageID> PowerManagement::fireWake() {
    std::lock_guard lock(mutex_);
    asleep_ = false;
    // The IDs of this first round are not returned. With two clients and 7 as the next ID, it uses
    // 7 and 8, and the caller gets 9 and 10. Neither message type expects an answer.
    sendLocked(PowerMessageType::SystemWillPowerOn);
    return sendLocked(PowerMessageType::SystemHasPoweredOn);
}

void PowerManagement::setLidClosed(std::optional<bool> closed) {
    std::lock_guard lock(mutex_);
    if (closed) {
        facts_.clamshellState = Value(*closed);
    } else {
        // No value stands for a machine without a lid, so the property disappears from
        // rootDomainProperties. Registered clients get no message about a lid change.
        facts_.clamshellState.reset();
    }
}

void PowerManagement::setPowerSource(const PowerSource& source) {
    std::lock_guard lock(mutex_);
    facts_.powerSource = source;
}

// Affects later createAssertion calls of this kind; assertions already held stay.
void PowerManagement::setAssertionCreationFails(AssertionKind kind, bool fails) {
    std::lock_guard lock(mutex_);
    if (fails) {
        failingKinds_.insert(kind);
    } else {
        failingKinds_.erase(kind);
    }
}

void PowerManagement::setAssertionReleaseFails(bool fails) {
    std::lock_guard lock(mutex_);
    releaseFails_ = fails;
}

bool PowerManagement::isAsleep() const {
    std::lock_guard lock(mutex_);
    return asleep_;
}

int PowerManagement::sleepRequestCount() const {
    std::lock_guard lock(mutex_);
    return sleepRequests_;
}

bool PowerManagement::isAnswered(PowerMessageID message) const {
    std::lock_guard lock(mutex_);
    return answered_.count(message) != 0;
}

bool PowerManagement::waitForAnswers(const std::vector<PowerMessageID>& messages, Duration timeout) const {
    std::unique_lock lock(mutex_);
    // The lock is released while waiting, so answer can get in. The result is false if the timeout
    // passes first, and an empty list succeeds immediately.
    return changed_.wait_for(lock, timeout, [&] {
        return std::all_of(messages.begin(), messages.end(),
                           [&](PowerMessageID id) { return answered_.count(id) != 0; });
    });
}

bool PowerManagement::waitForRegistrations(std::size_t count, Duration timeout) const {
    std::unique_lock lock(mutex_);
    // More registrations than asked for also satisfy the wait: with a count of 2, three are
    // enough. Connections deregistered in the meantime no longer count.
    return changed_.wait_for(lock, timeout, [&] { return registrations_.size() >= count; });
}

}  // namespace platform::power
