/*
 * Keeps an interface's members in the order they were added and finds them by linear search; with
 * equal names the first one added wins.
 */
#include "platform/ipc/InterfaceDescription.h"

#include <algorithm>

namespace platform::ipc {

std::string MemberDescription::memberName() const { return InterfaceDescription::memberNameForSelector(selector); }

void InterfaceDescription::add(MemberDescription member) { members_.push_back(std::move(member)); }

const MemberDescription* InterfaceDescription::findSelector(std::string_view selector) const {
    auto it = std::find_if(members_.begin(), members_.end(), [&](const auto& m) { return m.selector == selector; });
    // The pointer leads into the vector, so a later add() can leave it dangling.
    return it == members_.end() ? nullptr : &*it;
}

const MemberDescription* InterfaceDescription::findMember(std::string_view memberName) const {
    auto it = std::find_if(members_.begin(), members_.end(), [&](const auto& m) { return m.memberName() == memberName; });
    return it == members_.end() ? nullptr : &*it;
}

std::string InterfaceDescription::memberNameForSelector(std::string_view selector) {
    std::string name(selector);
    // D-Bus allows only letters, digits and underscores in a member name, so a colon cannot stay.
    std::replace(name.begin(), name.end(), ':', '_');
    return name;
}

}  // namespace platform::ipc
