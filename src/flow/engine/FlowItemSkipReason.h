#pragma once
// Why the flow passed a kind over. Raw values are the case names, which is how
// log lines write a reason ("drummetSecondaryType"). The skip handler names it
// HXFlowSkipHandler::FlowItemSkipReason as well.

#include <fmt/format.h>

#include <cstdint>
#include <optional>
#include <string_view>

enum class FlowItemSkipReason : std::uint8_t {
    none = 0,  // not filtered out (also given to a kind passed over because its item could not be built or did not need to run)
    cloudConfig = 1,           // device management skips the pane
    drummetPrimaryType = 2,    // the run's primary type is not supported by the item
    drummetSecondaryType = 3,  // the run's secondary type is not supported by the item
    express = 4,               // express setup covers every feature of the item
};

std::string_view rawValue(FlowItemSkipReason reason);
// The reason whose case name is exactly `text`, or nothing.
std::optional<FlowItemSkipReason> flowItemSkipReasonFromRawValue(std::string_view text);

template <>
struct fmt::formatter<FlowItemSkipReason> : fmt::formatter<std::string_view> {
    auto format(FlowItemSkipReason reason, format_context& ctx) const {
        return fmt::formatter<std::string_view>::format(rawValue(reason), ctx);
    }
};
