// The passcode text and this computer's name and icon, over a temporary root.

#include "migration/pairing/PasscodeTransformer.h"
#include "migration/pairing/SystemAttributes.h"

#include "platform/foundation/PropertyList.h"
#include "platform/log/Log.h"
#include "platform/ui/ImageCatalog.h"
#include "support/TempRoot.h"

#include <gtest/gtest.h>

#include <unicode/locid.h>

namespace {

using platform::Value;

TEST(PasscodeTransformerTest, SixDigitsAndArabicDigitsOnlyForExactlyArabic) {
    UErrorCode status = U_ZERO_ERROR;
    // The padding zeros come from the default locale, so it is pinned to keep the expected texts
    // the same on machines with other settings.
    icu::Locale::setDefault(icu::Locale("en_US"), status);
    using Languages = std::optional<std::vector<std::string>>;
    // No language list (nullopt) and an empty list are separate inputs; both give Western digits.
    struct Case {
        Value value;
        Languages languages;
        Value expected;
    };
    // Numbers are padded to six digits, so 7 gets five zeros and the floating 42.0 prints like the
    // integer 42. Text and the null value come back unchanged. Only the list holding just "ar"
    // changes digits: a region, as in "ar-SA", or "en" ahead of it keeps "000042".
    const std::vector<Case> cases{
        {Value(std::int64_t{7}), std::nullopt, Value("000007")},
        {Value(std::int64_t{123456}), Languages{{"en"}}, Value("123456")},
        {Value(42.0), std::nullopt, Value("000042")},
        {Value("123 456"), std::nullopt, Value("123 456")},
        {Value(), std::nullopt, Value()},
        // Arabic-Indic digits, after the default locale's zeros.
        {Value(std::int64_t{42}), Languages{{"ar"}}, Value("0000\u0664\u0662")},
        {Value(std::int64_t{42}), Languages{{"ar-SA"}}, Value("000042")},
        {Value(std::int64_t{42}), Languages{{"en", "ar"}}, Value("000042")},
        {Value(std::int64_t{42}), Languages{std::vector<std::string>{}}, Value("000042")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value.description());
        PasscodeTransformer transformer(c.languages);
        EXPECT_EQ(transformer.transformedValue(c.value), c.expected);
    }
    EXPECT_EQ(PasscodeTransformer(std::nullopt).transformedValueClass(), "number");
}

TEST(PasscodeTransformerTest, ViewsFindItByItsClassName) {
    PasscodeTransformer::registerTransformer();
    auto found = platform::ValueTransformerRegistry::valueTransformerForName("PasscodeTransformer");
    // Fatal, since the next line calls through the pointer.
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->transformedValue(Value(std::int64_t{5})), Value("000005"));
    // The registry is reached through static calls and would outlast this test, so the name is
    // cleared again.
    platform::ValueTransformerRegistry::setValueTransformer(nullptr, "PasscodeTransformer");
}

TEST(SystemAttributesTest, NameFromTheComputerNameElseTheModelElseKivo) {
    // A nullopt name means its file is not written at all, while an empty string writes a file
    // holding an empty name.
    struct Case {
        std::optional<std::string> computerName, modelName;
        std::string expected, logLine;
    };
    // The empty computer name counts as none and falls through to "Kivo Pro 14". With neither file
    // present the result is "Kivo", and only then does the log line say nil.
    const std::vector<Case> cases{
        {"Ada's Kivo", "Kivo Pro 14", "Ada's Kivo", "Current system name: Ada's Kivo"},
        {"", "Kivo Pro 14", "Kivo Pro 14", "Current system name: Kivo Pro 14"},
        {std::nullopt, std::nullopt, "Kivo", "Current system name: nil - defaulting to Kivo"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        // A new root and a new log capture for each case: files left by the first two would give
        // the last one a name, and old lines could satisfy its log check.
        testing_support::TempRoot root;
        platform::log::Capture capture;
        if (c.computerName)
            root.write("/var/lib/arvenel/preferences/corvane.systemconfiguration.plist",
                       platform::plist::serialize(Value::dictionary({{"ComputerName", *c.computerName}})));
        if (c.modelName)
            root.write("/var/lib/arvenel/services/systeminfo.plist",
                       platform::plist::serialize(Value::dictionary({{"ModelName", *c.modelName}})));
        EXPECT_EQ(SystemAttributes::getDisplayNameForCurrentSystem(), c.expected);
        EXPECT_TRUE(capture.contains(c.logLine));
    }
}

TEST(SystemAttributesTest, IconOfTheDeviceTypeElseTheGenericComputer) {
    struct Case {
        std::optional<std::string> chassisType;
        std::string symbol, logLine;
    };
    // The file's text ends in a newline, which must not spoil the match. A type without a symbol
    // of its own and a missing file both end in "desktopcomputer", so only the log line, unknown
    // or nil, tells these two paths apart.
    const std::vector<Case> cases{
        {"9\n", "laptopcomputer", "Current system image: laptopcomputer"},
        {"2\n", "desktopcomputer", "Current system image: type = unknown - defaulting to Kivo"},
        {std::nullopt, "desktopcomputer", "Current system image: type = nil - defaulting to Kivo"},
    };
    platform::ui::ImageCatalog images;
    for (const Case& c : cases) {
        // Traced by log line because two of the cases share a symbol.
        SCOPED_TRACE(c.logLine);
        testing_support::TempRoot root;
        platform::log::Capture capture;
        if (c.chassisType) root.write("/sys/class/dmi/id/chassis_type", *c.chassisType);
        EXPECT_EQ(SystemAttributes::getDisplayImageForCurrentSystem(images).symbolName(), c.symbol);
        EXPECT_TRUE(capture.contains(c.logLine));
    }
}

}  // namespace
