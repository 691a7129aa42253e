/*
 * Turns a truth value into a warning mark, either as a template image or as the name of its
 * symbol.
 */
#include "migration/customize/NameInConflictImageTransformer.h"

std::optional<platform::ui::Image> NameInConflictImageTransformer::image(const platform::Value& value) const {
    if (!value.truthValue()) return std::nullopt;
    return platform::ui::Image::symbol(kImageName, "\u26A0").asTemplate();
}

platform::Value NameInConflictImageTransformer::transformedValue(const platform::Value& value) const {
    return value.truthValue() ? platform::Value(kImageName) : platform::Value();
}
