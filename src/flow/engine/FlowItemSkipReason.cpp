/*
 * Converts skip reasons to their texts and back by searching one shared table, so the two
 * directions can't disagree.
 */
#include "flow/engine/FlowItemSkipReason.h"

#include <array>
#include <utility>

namespace {

// A new reason needs a row here and a larger array size; without a row it would be written as
// "none" and its text would not be recognised.
constexpr std::array<std::pair<FlowItemSkipReason, std::string_view>, 5> kReasons{{
    {FlowItemSkipReason::none, "none"},
    {FlowItemSkipReason::cloudConfig, "cloudConfig"},
    {FlowItemSkipReason::drummetPrimaryType, "drummetPrimaryType"},
    {FlowItemSkipReason::drummetSecondaryType, "drummetSecondaryType"},
    {FlowItemSkipReason::express, "express"},
}};

}  // namespace

std::string_view rawValue(FlowItemSkipReason reason) {
    for (const auto& [r, text] : kReasons) {
        if (r == reason) return text;
    }
    return "none";
}

std::optional<FlowItemSkipReason> flowItemSkipReasonFromRawValue(std::string_view text) {
    for (const auto& [r, name] : kReasons) {
        if (name == text) return r;
    }
    return std::nullopt;
}
