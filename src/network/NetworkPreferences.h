#pragma once
// The networking manager's one session with the network configuration store
// (`systemPreferences`, `commitPrefs`).
//
// Opening: a session is opened and kept. While it has no current
// configuration set but the machine has network ports, it is opened again
// once a second (process clock), at most 60 times, logging each wait; on the
// main thread it never waits (one attempt, and a later call from a
// background thread still waits; while one waits, the main thread gets no
// session rather than waiting for it). With a current set, services for ports
// that have none are added to the session's copy only: opening or reading
// never commits anything.
//
// Committing: commit, then apply; either failing answers NO, whatever its
// code, after logging it (a failed commit also re-reads the store).

#include "platform/foundation/Value.h"
#include "platform/netconfig/NetworkConfigurationSession.h"

#include <functional>
#include <memory>
#include <mutex>

namespace network {

class NetworkPreferences {
public:
    using SessionFactory = std::function<std::unique_ptr<platform::netconfig::NetworkConfigurationSession>()>;
    // The machine's network ports as {"DeviceName", "Type"} dictionaries.
    using PortList = std::function<platform::Value()>;

    static constexpr int kMaxWaits = 60;

    NetworkPreferences(SessionFactory openSession, PortList ports);

    // The kept session; nullptr when none could be opened.
    platform::netconfig::NetworkConfigurationSession* systemPreferences();
    bool commitPrefs();

private:
    void open(bool mayWait);

    SessionFactory openSession_;
    PortList ports_;
    std::recursive_mutex mutex_;
    std::unique_ptr<platform::netconfig::NetworkConfigurationSession> session_;
    bool settled_ = false;  // opened with a current set, or waited as long as allowed
};

}  // namespace network
