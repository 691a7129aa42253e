#pragma once
// Everything the network panes and flow items ask of the networking manager:
// the spine's reachability answer plus the choice, the flags the panes steer
// by, the wired settings and applySettings. NetworkingManager implements it;
// tests give the items a fake.
//
// Threads: applySettings and waitForNetworkReachabilityWithTimeout wait and
// run only off the main thread; the rest may be called from any thread.

#include "app/panes/PelwickErrorAlertDictionary.h"
#include "flow/neighbours/NetworkingManagerProtocol.h"
#include "network/NetworkDefaults.h"
#include "network/WiredSettings.h"

#include <cstdint>
#include <optional>
#include <string>

namespace network {

class NetworkingManagerInterface : public NetworkingManagerProtocol {
public:
    virtual bool isNetworkConnectionRequired() const = 0;
    virtual bool waitForNetworkReachabilityWithTimeout(std::uint64_t seconds) const = 0;
    // YES when the person may go on; with `alert`, a NO comes with the alert to show.
    virtual bool applySettings(PelwickErrorAlertDictionary* alert) = 0;
    virtual PelwickErrorAlertDictionary reachabilityErrorDictionary() const = 0;

    virtual std::optional<std::string> userChoice() const = 0;
    virtual void setUserChoice(std::optional<std::string> choice) = 0;
    virtual std::int64_t secondsToWaitForInternetReachability() const = 0;
    virtual void setSecondsToWaitForInternetReachability(std::int64_t seconds) = 0;
    virtual bool userReceivedNoInternetWarning() const = 0;
    virtual void setUserReceivedNoInternetWarning(bool warned) = 0;
    virtual bool userSelectedAlternateNetworkSetup() const = 0;
    virtual void setUserSelectedAlternateNetworkSetup(bool selected) = 0;
    virtual bool userDeclinedNetwork() const = 0;
    virtual void setUserDeclinedNetwork(bool declined) = 0;
    virtual void setWasConnectedToWiFi(bool connected) = 0;

    virtual WiredSettings wiredSettings() const = 0;
    virtual void setWiredSettings(WiredSettings settings) = 0;
    virtual const NetworkDefaults& defaults() const = 0;
    // The store's configured IPv4 method ("Manual", "INFORM", "DHCP", "BOOTP", ...).
    virtual std::optional<std::string> defaultIP4ConfigurationMethod() = 0;
};

}  // namespace network
