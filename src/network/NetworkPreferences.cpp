/*
 * Keeps one configuration session, opened on demand, and commits and applies changes through it.
 * `systemPreferences` calls `open` until the session is settled, and `commitPrefs` gets its
 * session the same way. The recursive mutex covers the session and the settled flag.
 */
#include "network/NetworkPreferences.h"

#include "network/NetworkLog.h"
#include "network/ProcessClockSleep.h"

#include <fmt/format.h>

#include <chrono>

namespace network {

using platform::log::Level;

NetworkPreferences::NetworkPreferences(SessionFactory openSession, PortList ports)
    : openSession_(std::move(openSession)), ports_(std::move(ports)) {}

// The main thread never waits, not even for a background thread that is
// waiting for a configuration set: it gets no session meanwhile.
platform::netconfig::NetworkConfigurationSession* NetworkPreferences::systemPreferences() {
    const bool onMain = isOnMainQueue();
    std::unique_lock lock(mutex_, std::defer_lock);
    if (onMain && !lock.try_lock())
        return nullptr;
    if (!onMain)
        lock.lock();
    if (!settled_)
        open(!onMain);
    return session_.get();
}

void NetworkPreferences::open(bool mayWait) {
    // The first round does not sleep; rounds 1 to 60 each wait a second first, so a background
    // thread opens at most 61 sessions before it settles for the last one.
    for (long tries = 0;; ++tries) {
        if (tries > 0) {
            networkLog().write(Level::Default,
                               fmt::format("waiting for network configuration to be established ({})", tries));
            sleepOnProcessClock(std::chrono::seconds(1));
        }
        session_ = openSession_();
        // Left unsettled, so the next call tries to open again.
        if (!session_)
            return;
        if (session_->currentServices()) {
            settled_ = true;
            if (std::size_t added = session_->establishDefaultServices(ports_()))
                networkLog().write(Level::Default, fmt::format("NetworkingManager: {} new network services", added));
            return;
        }
        const platform::Value ports = ports_();
        // A machine without ports has nothing to wait for; a port list that is no array does not
        // count as empty.
        if (ports.arrayValue() && ports.arrayValue()->empty()) {
            settled_ = true;
            return;
        }
        if (!mayWait)
            return;
        if (tries >= kMaxWaits) {
            settled_ = true;
            return;
        }
    }
}

bool NetworkPreferences::commitPrefs() {
    // Held over commit and apply, so that no other thread replaces the session in between;
    // `systemPreferences` locks it again, which a recursive mutex allows.
    std::lock_guard lock(mutex_);
    auto* session = systemPreferences();
    if (!session)
        return false;
    platform::Error error;
    if (!session->commit(&error)) {
        networkLog().write(Level::Error, fmt::format("NetworkingManager: commit failed: {} ({})", error.code,
                                                     error.description()));
        session->synchronize();
        return false;
    }
    if (!session->apply(&error)) {
        networkLog().write(Level::Error, fmt::format("NetworkingManager: apply failed: {} ({})", error.code,
                                                     error.description()));
        return false;
    }
    return true;
}

}  // namespace network
