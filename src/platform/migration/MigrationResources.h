#pragma once
// The images the migration framework ships for the program's migration
// views, by name: "transfer-arrow" (from the source towards this computer)
// and its right-to-left form "transfer-arrow-rtl". An unknown name has none.

#include "platform/ui/Image.h"

#include <optional>
#include <string>

namespace platform::migration {

class MigrationResources {
public:
    static constexpr const char* kTransferArrow = "transfer-arrow";
    static constexpr const char* kTransferArrowRightToLeft = "transfer-arrow-rtl";

    static std::optional<ui::Image> imageNamed(const std::string& name);
};

}  // namespace platform::migration
