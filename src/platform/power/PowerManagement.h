#pragma once
// The power-management service of the machine (a stand-in): sleep-prevention
// assertions, registration for system power messages, the request to sleep
// now, idle sleep, the root power domain with its lid state, and the power
// source. Its facts come from the machine (PowerFacts); tests and a sandbox
// change them and fire sleep, wake, lid and battery events through the
// members under "Events".
//
// Made with make() and held by shared pointer: registrations keep a weak
// reference to it. The process's service is shared(), made on first use from
// the machine under the root at that time. Every member may be called from
// any thread. Messages reach a registered client through its connection's
// port, on the thread that runs that port, never on the thread that fired
// them.

#include "platform/foundation/Value.h"
#include "platform/power/PowerAssertion.h"
#include "platform/power/PowerFacts.h"
#include "platform/power/PowerMessage.h"
#include "platform/power/PowerReturn.h"
#include "platform/power/SystemPowerConnection.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

namespace platform::power {

class PowerManagement : public std::enable_shared_from_this<PowerManagement> {
public:
    using Duration = std::chrono::steady_clock::duration;

    static std::shared_ptr<PowerManagement> make(PowerFacts facts = {});
    // The process's service; never destroyed, so a watcher thread may use it
    // until the process ends.
    static PowerManagement& shared();

    PowerManagement(const PowerManagement&) = delete;
    PowerManagement& operator=(const PowerManagement&) = delete;

    // Replaces the facts with those of the machine under the current root.
    // Assertions and registrations are kept.
    void loadMachineFacts();
    PowerFacts facts() const;

    // --- Assertions
    // Holds an assertion until it is released; sets `id` on success.
    PowerReturn createAssertion(const AssertionDescription& description, AssertionID* id);
    PowerReturn releaseAssertion(AssertionID id);
    // The assertions held now, in the order they were created.
    std::vector<PowerAssertion> assertions() const;
    // Idle system sleep on or off for the whole machine.
    PowerReturn setIdleSleepDisabled(bool disabled);
    bool idleSleepDisabled() const;

    // --- System power messages
    // A new registration; nothing when the service is not available.
    std::shared_ptr<SystemPowerConnection> registerForSystemPower();
    std::size_t registrationCount() const;

    // --- Sleep request, in the three steps a client takes
    // Opens the service's port: kPowerErrorNotAvailable without the service.
    PowerReturn openServicePort() const;
    // Whether the root power domain, through which sleep is requested, exists.
    bool hasRootDomain() const;
    // Puts the machine to sleep: every registered client is told the system
    // will sleep (the stand-in does not wait for their answers).
    PowerReturn requestSystemSleep();

    // --- Root power domain
    // Its properties ("ClamshellState" when the machine has a lid); nothing
    // when the domain cannot be found.
    std::optional<Dictionary> rootDomainProperties() const;
    PowerSource powerSource() const;

    // --- Events (tests and sandboxes)
    // Each sends one message to every registered client and answers the
    // identifiers sent, one per client.
    std::vector<PowerMessageID> fireIdleSleepQuestion();
    std::vector<PowerMessageID> fireSleep();
    // Sends SystemWillPowerOn and then SystemHasPoweredOn; answers the
    // identifiers of the SystemHasPoweredOn messages.
    std::vector<PowerMessageID> fireWake();
    // Nothing: the machine has no lid.
    void setLidClosed(std::optional<bool> closed);
    void setPowerSource(const PowerSource& source);
    void setAssertionCreationFails(AssertionKind kind, bool fails);
    void setAssertionReleaseFails(bool fails);

    // --- Observations (tests)
    bool isAsleep() const;
    int sleepRequestCount() const;
    bool isAnswered(PowerMessageID message) const;
    // Bounded waits for a client thread to act (real time).
    bool waitForAnswers(const std::vector<PowerMessageID>& messages, Duration timeout) const;
    bool waitForRegistrations(std::size_t count, Duration timeout) const;

private:
    friend class SystemPowerConnection;

    explicit PowerManagement(PowerFacts facts);
    PowerReturn answer(std::uint64_t registrationID, PowerMessageID message);
    void deregister(std::uint64_t registrationID);
    // Sends under the lock, so a port is never used after its connection
    // deregistered.
    std::vector<PowerMessageID> sendLocked(PowerMessageType type);

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    PowerFacts facts_;
    std::map<AssertionID, PowerAssertion> assertions_;
    AssertionID nextAssertionID_ = 1;
    std::set<AssertionKind> failingKinds_;
    bool releaseFails_ = false;
    bool idleSleepDisabled_ = false;
    std::map<std::uint64_t, SystemPowerConnection*> registrations_;
    std::uint64_t nextRegistrationID_ = 1;
    // Messages waiting for their answer, with the registration they went to.
    std::map<PowerMessageID, std::uint64_t> awaitingAnswer_;
    std::set<PowerMessageID> answered_;
    PowerMessageID nextMessageID_ = 1;
    bool asleep_ = false;
    int sleepRequests_ = 0;
};

}  // namespace platform::power
