#include "network/wifi/WiFiManagerInterface.h"

#include "platform/prefs/Preferences.h"

#include <algorithm>
#include <cctype>

namespace network {

bool isWAPI() {
    // The machine's country, written for every user; not the current user's own.
    const auto country = platform::Preferences(platform::Preferences::kAnyApplication, platform::PrefUser::Any,
                                               platform::PrefHost::Any)
                             .stringValue("Country");
    if (!country || country->size() != 2) return false;
    return std::tolower(static_cast<unsigned char>((*country)[0])) == 'c' &&
           std::tolower(static_cast<unsigned char>((*country)[1])) == 'n';
}

}  // namespace network
