/*
 * Supplies the standard answers for the progress view's outside needs: the client, this computer's
 * name and icon, the Wi-Fi name, and the names and icons of connections. standard() sets the Wi-Fi
 * watch and leaves the rest to completed(), which fills only the seams still empty, so a caller
 * can replace one and keep the others. To draw a family, its number goes through the icon-type
 * seam first and the result through the icon seam.
 */
#include "migration/progress/MigrationProgressEnvironment.h"

#include "migration/pairing/SystemAttributes.h"
#include "migration/progress/ProgressStrings.h"
#include "migration/progress/WirelessNetworkNameWatch.h"
#include "migration/source/SourceDetailTransformers.h"
#include "platform/wifi/WiFiServiceClient.h"

#include <cstdint>
#include <limits>

namespace {

// The framework's connection families (its connection methods): 1 Wi-Fi,
// 2 Ethernet, 3 Thunderbolt, 4 a direct Wi-Fi link.
std::string familyName(std::uint64_t family) {
    switch (family) {
        case 1:
            return ProgressStrings::localized("RECOMMENDATION_FAMILY_WIFI");
        case 2:
            return ProgressStrings::localized("RECOMMENDATION_FAMILY_ETHERNET");
        case 3:
            return ProgressStrings::localized("RECOMMENDATION_FAMILY_THUNDERBOLT");
        case 4:
            return ProgressStrings::localized("RECOMMENDATION_FAMILY_PEER_TO_PEER");
        default:
            return ProgressStrings::localized("RECOMMENDATION_FAMILY_NONE");
    }
}

// The framework's icon type of a connection family, in the numbering the
// family icons are drawn by (1 Ethernet, 2 Wi-Fi, 3 Thunderbolt, 0 any other).
std::uint64_t familyIconType(std::uint64_t family) {
    // Wi-Fi and Ethernet trade numbers between the two schemes: family 1 becomes icon type 2 and
    // family 2 becomes 1. A family passed straight to familyIcon would therefore draw the wrong
    // picture. The direct link, 4, has no icon type of its own and gives 0.
    switch (family) {
        case 1:
            return 2;
        case 2:
            return 1;
        case 3:
            return 3;
        default:
            return 0;
    }
}

// The glyph drawn where the toolkit has no picture of the symbol.
std::string glyphFor(const std::string& symbol) {
    if (symbol == "wifi") return "\u224B";
    if (symbol == "ethernet") return "\u21C4";
    if (symbol == "thunderbolt") return "\u26A1";
    return "\u2194";
}

// Takes an icon type, not a family.
platform::ui::Image familyIcon(std::uint64_t iconType) {
    const std::string symbol = MigrationValueTransformer::symbolForConnectionFamilyWithType(iconType);
    return platform::ui::Image::symbol(symbol, glyphFor(symbol));
}

std::string interfaceName(std::int64_t type) {
    // Types beyond 32 bits name no interface the transformer knows.
    if (type < std::numeric_limits<std::int32_t>::min() || type > std::numeric_limits<std::int32_t>::max()) type = -1;
    // The range test above keeps this cast from wrapping: 4294967298 would otherwise turn into 2
    // and be named as a real interface.
    return MigrationValueTransformer::transformForNetworkInterfaceWithType(static_cast<std::int32_t>(type));
}

// The watch lasts as long as the returned subscription, so the caller has to keep it.
platform::ui::Subscription watchWiFiName(std::function<void(std::string)> changed) {
    return WirelessNetworkNameWatch::watch(std::make_shared<platform::wifi::WiFiServiceClient>(), std::move(changed));
}

}  // namespace

MigrationProgressEnvironment MigrationProgressEnvironment::standard() {
    MigrationProgressEnvironment out;
    // Set here because completed() leaves an empty watch empty.
    out.watchWirelessNetworkName = watchWiFiName;
    return out.completed();
}

// Works on a copy. Afterwards every seam but the Wi-Fi watch can be called without testing it.
MigrationProgressEnvironment MigrationProgressEnvironment::completed() const {
    MigrationProgressEnvironment out = *this;
    if (!out.makeClient)
        out.makeClient = [](std::weak_ptr<platform::migration::MigrationProgressListener> listener) {
            return platform::migration::MigrationProgressClient::make(std::move(listener));
        };
    if (!out.currentSystemName) out.currentSystemName = [] { return SystemAttributes::getDisplayNameForCurrentSystem(); };
    if (!out.currentSystemIcon) out.currentSystemIcon = [] { return SystemAttributes::getDisplayImageForCurrentSystem(); };
    if (!out.connectionFamilyName) out.connectionFamilyName = familyName;
    if (!out.connectionFamilyIconType) out.connectionFamilyIconType = familyIconType;
    if (!out.connectionFamilyIcon) out.connectionFamilyIcon = familyIcon;
    if (!out.networkInterfaceName) out.networkInterfaceName = interfaceName;
    return out;
}
