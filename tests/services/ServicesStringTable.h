#pragma once
// Puts the services string table beside the harness's tables, so panes show
// their real texts.

#include "platform/foundation/StringTable.h"
#include "support/TempRoot.h"

#include <filesystem>

inline void installServicesStringTable(const testing_support::TempRoot& root) {
    std::filesystem::copy_file(std::filesystem::path(ARVENEL_SOURCE_DIR) / "resources/strings/en/Services.plist",
                               root.path() / "resources/strings/en/Services.plist",
                               std::filesystem::copy_options::overwrite_existing);
    platform::StringTable::clearCache();
}
