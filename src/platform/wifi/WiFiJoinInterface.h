#pragma once
// The platform's Wi-Fi join interface: a dialog (a modal sheet on the setup
// window) that joins one scan result, asking the person for what the network
// needs: a password, or an 802.1X user name, password and trust in the
// network's certificate. With no network it lets the person choose or type
// one. It joins through the Wi-Fi service, so a successful join leaves the
// credentials where the service keeps them.
//
// joinScanResult is called off the main thread; the dialog runs on the main
// thread and `done` is called exactly once, on any thread: nothing when the
// network was joined, else the error (the person cancelled:
// kErrorJoinCancelled; the service refused: its error).

#include "platform/foundation/Error.h"
#include "platform/wifi/WiFiNetwork.h"

#include <functional>
#include <optional>
#include <string>

namespace platform::wifi {

inline constexpr std::int64_t kErrorJoinCancelled = -3950;

// A scan result as the dialog shows it.
struct DisplayedScanResult {
    std::optional<WiFiNetwork> network;  // nothing: the person chooses one
    std::string displayName;
    int groupTag = 3;
};

// The right "corvane.wifi", when it was obtained.
struct WiFiAuthorization {
    std::string right = "corvane.wifi";
};

class WiFiJoinInterface {
public:
    using Completion = std::function<void(std::optional<Error>)>;
    virtual ~WiFiJoinInterface() = default;

    virtual void joinScanResult(const DisplayedScanResult& result, std::optional<WiFiAuthorization> authorization,
                                Completion done) = 0;
};

}  // namespace platform::wifi
