#pragma once
// The Wi-Fi model (network subsystem), built on the networking manager; made
// in every run. The enterprise join data is what the tasks before the first
// login carry to the new user.

#include "platform/foundation/Error.h"
#include "platform/foundation/Secret.h"
#include "platform/foundation/Value.h"
#include "platform/ui/Subscription.h"

#include <functional>

#include <optional>
#include <string>
#include <vector>

class WiFiManagerProtocol {
public:
    virtual ~WiFiManagerProtocol() = default;
    // Raw bytes; nothing when no enterprise network was joined.
    virtual std::optional<platform::Data> enterpriseNetworkSSID() const = 0;
    virtual std::optional<platform::Data> enterpriseNetworkUsername() const = 0;
    virtual std::optional<platform::Secret> enterpriseNetworkPassword() const = 0;
    virtual std::optional<std::string> enterpriseNetworkSSIDString() const = 0;
    // The certificate trust exceptions accepted while joining.
    virtual platform::Value EAPTrustExceptionDictionary() const = 0;
    // One dictionary per table row; a row whose "kKeyWirelessIsSeparator" is true is a separator.
    virtual platform::Value networkList() const = 0;
    // The upper-cased country codes the scans heard, oldest first: the
    // votes of the Wi-Fi networks around for the country suggestions.
    virtual std::vector<std::string> countryCodes() const { return {}; }
    // Calls `changed` on the main thread each time networkList() changed,
    // until the subscription ends. A model whose list never changes never calls.
    virtual platform::ui::Subscription observeNetworkList(std::function<void()> changed) {
        (void)changed;
        return {};
    }
    // Restores the join configuration saved before a restart and waits up to
    // `seconds` for the internet; `completion` gets nothing when there was
    // nothing to restore or the internet came back, else the error. Waits,
    // so never on the main thread. A model that cannot restore answers the
    // restore error at once.
    virtual void restoreSavedNetworkWithTimeout(unsigned seconds,
                                                std::function<void(std::optional<platform::Error>)> completion) {
        (void)seconds;
        completion(restoreError());
    }
    // The error of a restore after which the internet is still unreachable.
    static platform::Error restoreError() {
        return platform::Error("corvane.Arvenel.WiFiErrorDomain", 100,
                               platform::Value::dictionary({{platform::kErrorLocalizedDescriptionKey,
                                                             platform::Value("DEFERRED_MANDATORY_UPDATE_INTERNET_REQUIRED_TITLE")}}));
    }
};
