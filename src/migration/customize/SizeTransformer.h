#pragma once
// The customization's size texts as the lists show them: a SizeFormatter's
// text in the 12-point system font, the number in red when the value is
// below -1 (space missing), and an alignment for some prefixes. Registered
// by name (registerNamedTransformers) once, for every list to find.
//
// Prefix identifiers: 1 "REM_SPACE", 2 "REM_SPACE_SO_FAR", 3 "SEL_ITEMS"
// (right-aligned); any other has no prefix.

#include "migration/customize/SizeFormatter.h"
#include "platform/foundation/ValueTransformer.h"
#include "platform/ui/controls/Control.h"
#include "platform/ui/text/StyledText.h"

#include <optional>
#include <string>

class SizeTransformer : public platform::ValueTransformer {
public:
    enum PrefixID : int { kRemainingSpace = 1, kRemainingSpaceSoFar = 2, kSelectedItems = 3, kNoPrefix = 4 };
    static constexpr double kFontSize = 12;
    // The platform's system red, for a size that is missing.
    static platform::ui::Color systemRed() { return platform::ui::Color::srgb(1.0, 0.231, 0.188); }

    SizeTransformer(int prefixStringID, std::string localeIdentifier);
    explicit SizeTransformer(int prefixStringID);

    const SizeFormatter& sizeFormatter() const { return sizeFormatter_; }
    // Nothing: no paragraph style is applied.
    std::optional<platform::ui::TextAlignment> textAlignment() const { return textAlignment_; }

    // The styled text; transformedValue gives its plain text.
    platform::ui::StyledText transformedStyledValue(const platform::Value& value) const;
    platform::Value transformedValue(const platform::Value& value) const override;
    std::string transformedValueClass() const override { return "attributedString"; }

    // Registers the customization's named transformers, once per process.
    static void registerNamedTransformers(const std::string& localeIdentifier = {});

private:
    SizeFormatter sizeFormatter_;
    std::optional<platform::ui::TextAlignment> textAlignment_;
};
