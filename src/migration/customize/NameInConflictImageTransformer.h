#pragma once
// Beside a user name that clashes with an account of this computer, the
// list shows the standard warning mark: true gives that template image,
// false gives none. transformedValue names the image (null for none).

#include "platform/foundation/ValueTransformer.h"
#include "platform/ui/Image.h"

#include <optional>

class NameInConflictImageTransformer : public platform::ValueTransformer {
public:
    static constexpr const char* kName = "NameInConflictImageTransformer";
    static constexpr const char* kImageName = "exclamationmark.triangle";

    std::optional<platform::ui::Image> image(const platform::Value& value) const;
    platform::Value transformedValue(const platform::Value& value) const override;
    std::string transformedValueClass() const override { return "image"; }
};
