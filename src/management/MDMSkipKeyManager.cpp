/*
 * A simulated set, once present, settles both questions alone, and the other sources are not
 * consulted. Without one, both methods ask the skip-key utility, but only shouldSkipPane goes on
 * to the managed restrictions. A pane skipped purely by restriction therefore does not make
 * paneSkippingIsRequired true.
 */
#include "management/MDMSkipKeyManager.h"

#include "app/panes/HXLogManager.h"
#include "flow/state/HXDebugValues.h"
#include "platform/enrollment/EnrollmentServiceClient.h"

#include <fmt/format.h>

MDMSkipKeyManager::MDMSkipKeyManager()
    : MDMSkipKeyManager(platform::enrollment::SkipKeyUtility(platform::enrollment::EnrollmentServiceClient::shared())) {}

MDMSkipKeyManager::MDMSkipKeyManager(platform::enrollment::SkipKeyUtility skipKeyUtilities)
    : skipKeyUtilities_(std::move(skipKeyUtilities)) {}

const std::optional<MDMSkipKeyManager::TextSet>& MDMSkipKeyManager::simulatedPanesToSkip() const {
    // Concurrent first callers wait here until the set is built. Nothing writes it afterwards, so
    // the returned reference can be read without a lock.
    std::call_once(simulatedOnce_, [this] {
        auto simulated = HXDebugInitializationDictValueForKey("SimulatedSkipKeys");
        // Leaves the optional empty, so the real sources apply. An empty array instead gives an
        // engaged, empty set: no pane is skipped.
        if (!simulated || !simulated->arrayValue()) return;
        HXLog("Simulated panes to skip: " + simulated->description());
        TextSet keys;
        for (const platform::Value& key : *simulated->arrayValue())
            if (const std::string* text = key.stringValue()) keys.insert(*text);
        simulatedPanesToSkip_ = std::move(keys);
    });
    return simulatedPanesToSkip_;
}

bool MDMSkipKeyManager::paneSkippingIsRequired() const {
    if (const auto& simulated = simulatedPanesToSkip()) return !simulated->empty();
    return !skipKeyUtilities_.currentSkipKeys().empty();
}

bool MDMSkipKeyManager::shouldSkipPane(PelwickSkipKey key) const {
    const std::string_view text = cloudConfigurationSkipKey(key);
    if (const auto& simulated = simulatedPanesToSkip()) return simulated->count(text) != 0;
    if (skipKeyUtilities_.isPaneSkipped(text)) return true;
    const auto restriction = restrictionKey(key);
    if (!restriction) return false;
    if (!restrictions_.isForced(*restriction)) return false;
    const auto value = restrictions_.value(*restriction);
    // Only a forced boolean false skips the pane; true, a missing value or another type does not.
    if (!value || !value->isBool() || value->truthValue()) return false;
    HXLog(fmt::format("Skipping {} because it is disallowed in managed prefs", *restriction));
    return true;
}
