/*
 * Validates an assertion's name before building its description. The limit counts bytes, not
 * characters: 128 pass, 129 do not.
 */
#include "platform/power/PowerAssertion.h"

namespace platform::power {

std::optional<AssertionDescription> AssertionDescription::make(AssertionKind kind, std::string_view name,
                                                               bool appliesWhenLidClosed) {
    if (name.empty() || name.size() > kMaxNameLength || name.find('\0') != std::string_view::npos) {
        return std::nullopt;
    }
    return AssertionDescription{kind, std::string(name), appliesWhenLidClosed};
}

}  // namespace platform::power
