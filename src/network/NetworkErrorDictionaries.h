#pragma once
// The alerts the network settings hand back to their pane, their texts from
// the program's string table (empty when a text is missing).

#include "app/panes/PelwickErrorAlertDictionary.h"

namespace network {

class NetworkErrorDictionaries {
public:
    // The internet is required by the device-enrollment configuration.
    static PelwickErrorAlertDictionary internetRequiredZeltMessage(bool isWAPI);
    // The internet is required for a deferred mandatory update.
    static PelwickErrorAlertDictionary internetRequiredDeferredMandatoryUpdateMessage(bool isWAPI);
    static PelwickErrorAlertDictionary genericReachabilityErrorDict();
    static PelwickErrorAlertDictionary genericConfigurationErrorDict();

    // The first that holds: enrollment forbids skipping network setup; a
    // deferred mandatory update is required; else the generic one.
    static PelwickErrorAlertDictionary reachabilityErrorDictionary(bool allowedToSkipNetworkSetup,
                                                                   bool requiresDeferredMandatoryUpdate, bool isWAPI);
};

}  // namespace network
