#pragma once
// What the prelogin tasks ask of the machine outside the managers: the
// accessibility settings carried to a new user, the running session's
// appearance, feature flags, the keyboard text of the registration, the
// hardware class noted to analytics, and the on-device analytics events.
// Every member has the platform's answer by default; tests replace the ones
// they look at. The bounds are those of the tasks' waits on other processes.

#include "flow/neighbours/HXServiceBounds.h"
#include "platform/dispatch/Clock.h"
#include "platform/foundation/Value.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

struct PreloginPlatform {
    using SettingsCallback = std::function<void(const std::string& domain, const platform::Value& settings)>;

    // Calls back once per preference domain whose accessibility settings go
    // to another user, with that domain's settings.
    std::function<void(const SettingsCallback&)> enumerateAccessibilitySettings;
    // The running session's interface theme (0 light) and whether it switches by itself.
    std::function<int()> appearanceTheme;
    std::function<bool()> appearanceSwitchesAutomatically;
    std::function<bool(std::string_view domain, std::string_view flag)> featureEnabled;
    // The current keyboard input source, as the registration sends it.
    std::function<std::string()> keyboardInputDefault;
    // 2 for a processor of the maker's own design, else 1 or 0 by the hardware class.
    std::function<std::int64_t()> hardwareKind;
    std::function<void(const std::string& name, const platform::Value& payload)> sendAnalyticsEvent;

    // How long one accessibility domain may take to be written.
    platform::Duration perUserDefaultsBound = std::chrono::seconds(1);
    // How long the registration server may take to answer.
    platform::Duration registrationBound = std::chrono::seconds(35);
    // A wait for every answer of a group of agent and daemon requests: each
    // has its own bound, so this one only stops a client that never answers.
    platform::Duration groupBound = kHXReplyWait;

    // The platform's answers.
    static PreloginPlatform standard();
};
