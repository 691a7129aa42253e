/*
 * Maps two exact, case-sensitive names to single arrow glyphs of one shared size, U+2192 and its
 * mirror U+2190; other names give nullopt.
 */
#include "platform/migration/MigrationResources.h"

namespace platform::migration {

namespace {
constexpr ui::Size kArrowSize{48, 24};
}  // namespace

std::optional<ui::Image> MigrationResources::imageNamed(const std::string& name) {
    if (name == kTransferArrow) return ui::Image::symbol(name, "\u2192", kArrowSize);
    if (name == kTransferArrowRightToLeft) return ui::Image::symbol(name, "\u2190", kArrowSize);
    return std::nullopt;
}

}  // namespace platform::migration
