/*
 * Builds the network alerts by looking up string keys and chooses which one explains a missing
 * connection. The public methods differ in their keys and all go through `alert`, while
 * `reachabilityErrorDictionary` picks among three of them by priority.
 */
#include "network/NetworkErrorDictionaries.h"

#include "app/panes/PelwickStrings.h"

namespace network {
namespace {

// Takes string table keys, not finished texts. Without a button key `buttons` is left untouched,
// as for the two generic alerts.
PelwickErrorAlertDictionary alert(const char* title, const char* body, std::optional<const char*> button = {}) {
    PelwickErrorAlertDictionary dictionary;
    dictionary.title = PelwickStrings::localizedOrEmpty(title);
    dictionary.body = PelwickStrings::localizedOrEmpty(body);
    if (button)
        dictionary.buttons = std::vector<std::string>{PelwickStrings::localizedOrEmpty(*button)};
    return dictionary;
}

}  // namespace

PelwickErrorAlertDictionary NetworkErrorDictionaries::internetRequiredZeltMessage(bool isWAPI) {
    return alert("ZELT_INTERNET_REQUIRED_TITLE",
                 isWAPI ? "ZELT_INTERNET_REQUIRED_MESSAGE_WLAN" : "ZELT_INTERNET_REQUIRED_MESSAGE_WIFI",
                 "TRY_AGAIN_BUTTON");
}

PelwickErrorAlertDictionary NetworkErrorDictionaries::internetRequiredDeferredMandatoryUpdateMessage(bool isWAPI) {
    return alert("DEFERRED_MANDATORY_UPDATE_INTERNET_REQUIRED_TITLE",
                 isWAPI ? "DEFERRED_MANDATORY_UPDATE_INTERNET_REQUIRED_MESSAGE_WLAN"
                        : "DEFERRED_MANDATORY_UPDATE_INTERNET_REQUIRED_MESSAGE_WIFI",
                 "OK_BUTTON");
}

PelwickErrorAlertDictionary NetworkErrorDictionaries::genericReachabilityErrorDict() {
    return alert("NETWORKING_MANAGER_NO_INTERNET_TITLE", "NETWORKING_MANAGER_NO_INTERNET_BODY");
}

PelwickErrorAlertDictionary NetworkErrorDictionaries::genericConfigurationErrorDict() {
    return alert("NETWORKING_MANAGER_GENERIC_ERROR_TITLE", "NETWORKING_MANAGER_GENERIC_ERROR_BODY");
}

// The order of the tests is the priority: when skipping is not allowed and an update is required
// too, the enrollment alert wins. `isWAPI` only chooses between the WLAN and WIFI wording of the
// first two alerts and has no effect on the generic one.
PelwickErrorAlertDictionary NetworkErrorDictionaries::reachabilityErrorDictionary(bool allowedToSkipNetworkSetup,
                                                                                  bool requiresDeferredMandatoryUpdate,
                                                                                  bool isWAPI) {
    if (!allowedToSkipNetworkSetup)
        return internetRequiredZeltMessage(isWAPI);
    if (requiresDeferredMandatoryUpdate)
        return internetRequiredDeferredMandatoryUpdateMessage(isWAPI);
    return genericReachabilityErrorDict();
}

}  // namespace network
