#pragma once
// The user's express settings record: the values saved to the cloud account
// from another device for the per-user opt-ins, each with its own presence
// (a value the record does not carry is absent, not false).
//
// It travels as a dictionary keyed by the field names below. The record comes
// from outside (the cloud account, a nearby device): fromValue() checks every
// entry's type, and an entry of another type reads as absent. Numbers are
// taken only when they are whole (platform::wholeNumber).
//
// Appearance modes: 1 light, 2 dark, 3 automatic; their texts "LIGHT",
// "DARK" and "AUTO", matched without regard to case.

#include "platform/foundation/Value.h"

#include <cstdint>
#include <optional>
#include <string>

struct ExpressSettings {
    enum class AppearanceMode : std::int64_t { Light = 1, Dark = 2, Auto = 3 };

    std::int64_t version = 1;
    std::optional<bool> locationServicesOptIn;
    std::optional<bool> deviceAnalyticsOptIn;
    std::optional<bool> appAnalyticsOptIn;
    std::optional<bool> murrinOptIn;
    std::optional<bool> murrinDataSharingOptIn;
    std::optional<bool> tempraEnabled;
    std::optional<bool> dravikEnabled;
    std::optional<bool> softwareUpdateAutoUpdateEnabled;
    std::optional<bool> softwareUpdateAutoDownloadEnabled;
    std::optional<AppearanceMode> appearanceMode;
    std::string productType;
    std::string deviceClass;

    static ExpressSettings fromValue(const platform::Value& value);
    platform::Value toValue() const;

    static std::string appearanceModeAsString(AppearanceMode mode);
    // Nothing for a text that names no mode.
    static std::optional<AppearanceMode> stringAsAppearanceMode(const std::string& text);

    bool operator==(const ExpressSettings&) const = default;
};
