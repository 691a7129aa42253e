#include "flow/eligibility/HXNewFeaturesUpsell.h"

#include "app/panes/HXLogManager.h"
#include "flow/neighbours/MDMSkipKeyManagerProtocol.h"
#include "flow/state/HXPerUserState.h"

#include <cstdlib>
#include <stdexcept>
#include <vector>

namespace {

constexpr const char* kRule = "HXTargetUserGetsNewFeaturesUpsell";
// Users first set up on this version or later already know its features.
constexpr const char* kNewFeaturesCheckVersion = "16.0.0";

std::vector<std::string> components(const std::string& version) {
    std::vector<std::string> parts;
    std::string::size_type start = 0;
    for (;;) {
        const auto dot = version.find('.', start);
        parts.push_back(version.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
        if (dot == std::string::npos) return parts;
        start = dot + 1;
    }
}

long integerValue(const std::string& text) { return std::strtol(text.c_str(), nullptr, 10); }

float minorValue(const std::vector<std::string>& parts, bool withPatch) {
    if (!withPatch) return std::strtof(parts[1].c_str(), nullptr);
    const std::string joined = std::to_string(integerValue(parts[1])) + "." + std::to_string(integerValue(parts[2]));
    return std::strtof(joined.c_str(), nullptr);
}

}  // namespace

bool HXNewFeaturesVersionIsOlder(const std::optional<std::string>& lastSeenVersion, const std::string& checkVersion) {
    const auto check = components(checkVersion);
    if (check.size() != 3) throw std::logic_error("checkVersionComponents.count != 3");
    if (!lastSeenVersion) return true;
    const auto seen = components(*lastSeenVersion);
    if (seen.size() < 2) return true;
    const long seenMajor = integerValue(seen[0]);
    const long checkMajor = integerValue(check[0]);
    if (seenMajor != checkMajor) return seenMajor < checkMajor;
    const bool withPatch = seen.size() >= 3;
    return minorValue(seen, withPatch) < minorValue(check, withPatch);
}

bool HXTargetUserGetsNewFeaturesUpsell(const HXPerUserState& perUserState,
                                       const MDMSkipKeyManagerProtocol* skipKeyManager) {
    if (perUserState.isNewUserAccount()) {
        HXLOG_AT(kRule, "Skipping new features upsell for new user account");
        return false;
    }
    if (skipKeyManager && skipKeyManager->shouldSkipPane(PelwickSkipKey::OSShowcase)) {
        HXLOG_AT(kRule, "Skipping new features upsell for MDM");
        return false;
    }
    if (!HXNewFeaturesVersionIsOlder(perUserState.initialSetupProductVersion(), kNewFeaturesCheckVersion)) return false;
    if (perUserState.lastSeenNewFeaturesProductVersion()) return false;
    HXLOG_AT(kRule, "User has never seen welcome upsell, showing it.");
    return true;
}
