#pragma once
// Writes the migration passcode as six digits ("000042"), in Arabic-Indic
// digits when the person's first preferred language ("CorvaneLanguages") is
// exactly "ar"; the padding stays the default locale's zero. Views that
// show the six-digit passcode of the migration panes find it by its class
// name in the transformer registry. Any thread once made.

#include "platform/foundation/ValueTransformer.h"

#include <memory>
#include <optional>
#include <string>
#include <unicode/uversion.h>
#include <vector>

U_NAMESPACE_BEGIN
class NumberFormat;
U_NAMESPACE_END

class PasscodeTransformer : public platform::ValueTransformer {
public:
    static constexpr const char* kName = "PasscodeTransformer";
    static constexpr int kFormatWidth = 6;

    // The formatter for the person's languages as they are now.
    PasscodeTransformer();
    // The same for given preferred languages, first first.
    explicit PasscodeTransformer(const std::optional<std::vector<std::string>>& preferredLanguages);
    ~PasscodeTransformer() override;

    // A number as its six-digit text; any other value, or none, unchanged.
    platform::Value transformedValue(const platform::Value& value) const override;
    std::string transformedValueClass() const override { return "number"; }

    // Registers one under kName, for the views that name it.
    static void registerTransformer();

private:
    std::unique_ptr<icu::NumberFormat> formatter_;
    std::string fill_;
};
