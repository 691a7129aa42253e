#pragma once
// What the transfer's progress view takes from outside the migration panes,
// each as a small seam with a standard answer: the framework's progress
// client, this computer's name and icon, this computer's current Wi-Fi
// network name and its changes, and the connection-family and interface
// names and icons the framework's value transformers give.

#include "platform/migration/MigrationProgressClient.h"
#include "platform/ui/Image.h"
#include "platform/ui/Subscription.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

struct MigrationProgressEnvironment {
    using ClientFactory = std::function<std::shared_ptr<platform::migration::MigrationProgressClient>(
        std::weak_ptr<platform::migration::MigrationProgressListener> listener)>;
    // Tells `changed` the network name now and at each change, on any thread,
    // until the subscription ends.
    using NetworkNameWatch = std::function<platform::ui::Subscription(std::function<void(std::string)> changed)>;

    ClientFactory makeClient;
    std::function<std::string()> currentSystemName;
    std::function<platform::ui::Image()> currentSystemIcon;
    NetworkNameWatch watchWirelessNetworkName;
    // The framework's transformers: a connection family's display name and
    // its icon type; the icon of an icon type and a network interface's name
    // (MigrationValueTransformer's interface numbering: 2 Wi-Fi, 3 Ethernet...).
    std::function<std::string(std::uint64_t family)> connectionFamilyName;
    std::function<std::uint64_t(std::uint64_t family)> connectionFamilyIconType;
    std::function<platform::ui::Image(std::uint64_t iconType)> connectionFamilyIcon;
    std::function<std::string(std::int64_t type)> networkInterfaceName;

    // Every seam answered by the standard forms: the client on the system
    // bus, this computer's name and icon (SystemAttributes), the Wi-Fi
    // service's current network name, the families' names and the interface
    // names and family icons of MigrationValueTransformer.
    static MigrationProgressEnvironment standard();
    // The same, with the standard form in place of each seam left empty,
    // except the Wi-Fi name: an empty watch stays empty (no name shown).
    MigrationProgressEnvironment completed() const;
};
