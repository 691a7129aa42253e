#pragma once
// This computer's current Wi-Fi network name, as the transfer's progress
// view shows it beside the link in use: read from the Wi-Fi service (the
// network its first interface is on; empty on none or without Wi-Fi), told
// once at the start and again after each SSID change the service reports.
// The service's calls wait for another process, so every read runs on a
// background queue; `changed` is called there, never on the main thread.
// Ending the subscription stops the reports (a read under way is dropped).

#include "platform/ui/Subscription.h"

#include <functional>
#include <memory>
#include <string>

namespace platform::wifi {
class WiFiService;
}

class WirelessNetworkNameWatch {
public:
    static platform::ui::Subscription watch(std::shared_ptr<platform::wifi::WiFiService> service,
                                            std::function<void(std::string)> changed);
};
