#pragma once
// Writes the person's wired settings into one service of the network
// configuration session's copy (its IPv4 and DNS protocols). Nothing is
// committed here: the networking manager commits after each service.
//
//   method        IPv4 method written   also written
//   "Manual"      Manual                addresses [ip], masks [mask], router
//   "Manual DHCP" INFORM                addresses [ip]
//   "DHCP"        DHCP                  the client identifier, when set
//   "BootP"       BOOTP                 -
//   anything else DHCP (logged)         as for DHCP
//
// Keys already in a protocol's configuration are kept. Name servers lose
// their leading spaces; empty ones and "0.0.0.0" are left out; empty search
// domains too; a protocol is written only when something is left. The store
// validates every value when the session is committed.

#include "network/WiredSettings.h"
#include "platform/foundation/Value.h"

namespace network {

class WiredServiceWriter {
public:
    explicit WiredServiceWriter(const WiredSettings& settings) : settings_(settings) {}

    // False when the service has no room for its protocols (not a dictionary).
    bool configureService(platform::Value& service) const;
    bool setManualDNS(platform::Value& service) const;

    // The store's method for a method name of the pane.
    static const char* storeMethodFor(const std::optional<std::string>& method);

private:
    void setManualIP4(platform::Dictionary& config) const;
    void setManualDHCPIP4(platform::Dictionary& config) const;
    void setDHCPIP4(platform::Dictionary& config) const;

    const WiredSettings& settings_;
};

}  // namespace network
