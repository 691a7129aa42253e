/*
 * Turns dotted version texts into lists of whole numbers and answers the upgrade questions by
 * comparing those lists. The parser gives at least one component for any text that is present,
 * which the major-version test relies on when it takes the front. The pane test and the release
 * test need more components: the first checks its inputs, the second leaves that to its caller.
 */
#include "flow/eligibility/HXVersionTests.h"

#include "app/panes/HXLogManager.h"
#include "flow/state/HXPerUserState.h"

#include <limits>
#include <stdexcept>
#include <utility>

namespace {

// The leading digits of a component, as the system's own number reading
// does; no digits read as 0, and a number too large for a long saturates.
long componentValue(std::string_view text) {
    // Reading stops at the first character that is not a digit: "12b3" gives 12 and "b3" gives 0.
    long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') break;
        // Tested before multiplying, so that value * 10 + 9 still fits in a long.
        if (value > (std::numeric_limits<long>::max() - 9) / 10) return std::numeric_limits<long>::max();
        value = value * 10 + (c - '0');
    }
    return value;
}

}  // namespace

// Each dot starts another component, even an empty one: "15." gives {15, 0} and an empty text
// gives {0}. Only a missing version gives an empty list.
std::vector<long> HXVersionComponents(const std::optional<std::string>& version) {
    std::vector<long> components;
    if (!version) return components;
    std::string_view rest = *version;
    while (true) {
        auto dot = rest.find('.');
        components.push_back(componentValue(rest.substr(0, dot)));
        if (dot == std::string_view::npos) break;
        rest.remove_prefix(dot + 1);
    }
    return components;
}

bool HXTargetUserShouldForceUpsellBasedOnVersion(const std::optional<std::string>& lastSeenVersion,
                                                 std::string_view checkVersion) {
    const auto check = HXVersionComponents(std::string(checkVersion));
    if (check.size() != 3)
        throw std::invalid_argument("HXTargetUserShouldForceUpsellBasedOnVersion: checkVersionComponents.count != 3");
    const auto lastSeen = HXVersionComponents(lastSeenVersion);
    if (lastSeen.size() < 2) return true;
    // With check version 15.4.1, a last-seen 15.4 counts as equal and gives false, while 15.4.0 is
    // older and gives true. Components after the third are ignored.
    const std::size_t compared = lastSeen.size() < 3 ? 2 : 3;
    for (std::size_t i = 0; i < compared; ++i) {
        // The first difference decides, so a newer major version is never outweighed by an older
        // minor one.
        if (lastSeen[i] != check[i]) return lastSeen[i] < check[i];
    }
    return false;
}

bool HXTargetUpgradedToMajorOS() { return HXTargetUpgradedToMajorOS(HXPerUserState::currentPerUserState()); }

bool HXTargetUpgradedToMajorOS(const HXPerUserState& record) {
    std::string current = HXPerUserState::currentSystemProductVersion();
    if (current.empty()) current = "0.0";
    std::string previous = record.previousSystemVersion().value_or("0.0");
    HXLOGF_AT("HXTargetUpgradedToMajorOS", "HXTargetUpgradedToMajorOS: will compare current [{}] to previous [{}]",
              current, previous);
    // front() is valid because both texts are present and so yield at least one component. With no
    // previous version the comparison is against 0, so a current major of 15 counts as an upgrade.
    return HXVersionComponents(current).front() > HXVersionComponents(previous).front();
}

// Reads the first two elements of both lists without checking their size.
bool HXVersionsCrossDotFourRelease(const std::vector<long>& previous, const std::vector<long>& current) {
    // The first N.4 after the previous version.
    const long major = previous[1] < 4 ? previous[0] : previous[0] + 1;
    // Pairs compare by major first. From 15.6 the next such release is 16.4, so an update to 16.3
    // gives false and one to 16.4 gives true.
    return std::make_pair(major, 4L) <= std::make_pair(current[0], current[1]);
}
