/*
 * Turns debug values, user defaults and launch arguments into answers for the flow engine, where
 * nothing or an empty struct means that no switch applies. No answer is kept between calls, so two
 * calls can differ if the preferences change in between. The two readers of user defaults check
 * for an internal build before touching them, and both delay readers share one clamp.
 */
#include "flow/engine/HXFlowDebugSwitches.h"

#include "app/panes/HXLogManager.h"
#include "flow/state/HXDebugValues.h"
#include "platform/build/BuildInfo.h"
#include "platform/prefs/Preferences.h"

#include <algorithm>
#include <iostream>
#include <limits>

namespace {

platform::Preferences programDefaults() { return platform::Preferences(HXFlowDebugSwitches::kProgramIdentifier); }

// An empty string counts as unset, so in firstItemDefaults an empty default lets the next key have
// its turn.
std::optional<std::string> stringDefault(const platform::Preferences& defaults, std::string_view key) {
    auto text = defaults.stringValue(key);
    if (!text || text->empty()) return std::nullopt;
    return text;
}

// The waits are unsigned 32-bit seconds; anything larger waits as long as that allows.
std::uint32_t clampedSeconds(std::int64_t seconds) {
    return static_cast<std::uint32_t>(std::min<std::int64_t>(seconds, std::numeric_limits<std::uint32_t>::max()));
}

}  // namespace

bool HXFlowDebugSwitches::isInternalBuild() const {
    return platform::BuildInfo::hasInternalContent(kProgramIdentifier);
}

std::optional<std::uint32_t> HXFlowDebugSwitches::firstFlowItemDelay() const {
    // The debug value itself answers nothing on customer builds.
    const auto value = HXDebugInitializationDictValueForKey("FirstFlowItemDelay");
    if (!value || !value->isNumber()) return std::nullopt;
    // A real value loses its fraction before the range check: 2.9 holds for 2 seconds, while 0.9
    // becomes 0 and gives nothing.
    const auto seconds = value->isInteger() ? *value->integerValue() : static_cast<std::int64_t>(*value->realValue());
    if (seconds < 1) return std::nullopt;
    return clampedSeconds(seconds);
}

std::optional<std::uint32_t> HXFlowDebugSwitches::welcomeDebugDelay() const {
    if (!isInternalBuild()) return std::nullopt;
    const auto seconds = programDefaults().integerValue("HXDebugWelcome");
    // A stored 0 or negative number does not end the lookup; the bare argument below can still
    // answer, with 0 as the wait. When both are present, a number of at least 1 wins.
    if (seconds && *seconds >= 1) {
        HXLog(fmt::format("Skipping directly to welcome screen with additional delay {}", *seconds));
        return clampedSeconds(*seconds);
    }
    const auto arguments = platform::Preferences::launchArguments();
    if (std::find(arguments.begin(), arguments.end(), "-HXDebugWelcome") != arguments.end()) {
        HXLog("Skipping directly to welcome screen");
        return 0;
    }
    return std::nullopt;
}

HXFlowDebugSwitches::FirstItemDefaults HXFlowDebugSwitches::firstItemDefaults() const {
    FirstItemDefaults result;
    if (!isInternalBuild()) return result;
    const auto defaults = programDefaults();
    // The first non-empty key ends the chain even when its text matches no kind: the legacy key
    // then still sets the deprecated flag, and the other two keys are not looked at.
    if (auto legacy = stringDefault(defaults, "HXDebugFirstPaneIdentifier")) {
        result.firstPaneOverride = flowItemKindFromLegacyPaneIdentifier(*legacy);
        result.usingDeprecatedFirstPaneIdentifier = true;
        printDeprecationMessage();
    } else if (auto raw = stringDefault(defaults, "HXDebugFirstFlowItem")) {
        result.firstPaneOverride = flowItemKindFromRawValue(*raw);
    } else if (auto start = stringDefault(defaults, "HXTestFirstFlowItem")) {
        if (auto kind = flowItemKindFromRawValue(*start)) {
            result.startKind = kind;
            HXLog(fmt::format("Attempting to start at flow item index {} for flow item {}",
                              flowItemKindPosition(*kind), *kind));
        }
    }
    return result;
}

std::string HXFlowDebugSwitches::deprecationMessage() {
    return "\U0001F6D1 \U0001F6D1 \U0001F6D1 -HXDebugFirstPaneIdentifier is deprecated, please use "
           "-HXDebugFirstFlowItem instead \U0001F6D1 \U0001F6D1 \U0001F6D1 See ARVENEL-412 \U0001F6D1 \U0001F6D1 "
           "\U0001F6D1";
}

void HXFlowDebugSwitches::printDeprecationMessage() const {
    const std::string message = deprecationMessage();
    std::cout << message << '\n' << std::flush;
    HXLogFault(message);
}
