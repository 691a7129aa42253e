#pragma once
// Small tests every rule makes: an internal-build debug switch and a
// device-management skip key.

#include "flow/engine/PelwickSkipKey.h"
#include "flow/neighbours/MDMSkipKeyManagerProtocol.h"
#include "flow/state/HXDebugValues.h"

#include <memory>
#include <string_view>

// The debug value taken as a flag; absent (so NO) on customer builds.
inline bool HXDebugFlag(std::string_view key) {
    auto value = HXDebugInitializationDictValueForKey(key);
    return value && value->truthValue();
}

// Device management skips the pane of `key`; without a manager nothing is skipped.
inline bool HXManagementSkips(const std::shared_ptr<MDMSkipKeyManagerProtocol>& manager, PelwickSkipKey key) {
    return manager && manager->shouldSkipPane(key);
}
