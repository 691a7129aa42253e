#pragma once
// The resources the opt-in panes read, copied beside the harness's own: the
// "Services" string table and the given folders of the source tree's
// resources ("privacy", "help"). Also starts the per-user record afresh.

#include "flow/state/HXPerUserState.h"
#include "platform/foundation/StringTable.h"

#include <filesystem>
#include <initializer_list>

inline void copyServicesPaneResources(const std::filesystem::path& root, std::initializer_list<const char*> folders) {
    constexpr auto kCopyTree =
        std::filesystem::copy_options::overwrite_existing | std::filesystem::copy_options::recursive;
    HXPerUserState::resetCurrentPerUserStateForTesting();
    const auto source = std::filesystem::path(ARVENEL_SOURCE_DIR) / "resources";
    const auto resources = root / "resources";
    std::filesystem::copy_file(source / "strings/en/Services.plist", resources / "strings/en/Services.plist", kCopyTree);
    for (const char* folder : folders) std::filesystem::copy(source / folder, resources / folder, kCopyTree);
    platform::StringTable::clearCache();
}
