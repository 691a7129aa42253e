/*
 * Compares whole strings from plainNumberText, so a stray separator fails: 12345 stays "12345"
 * even in de_DE, which would group it as "12.345".
 */
#include "platform/locale/NumberText.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using platform::locale::plainNumberText;

// Running text shows the locale's digits and never a grouping separator.
TEST(NumberText, WholeNumbersInTheLocalesDigitsWithoutGrouping) {
    struct Case {
        std::int64_t value;
        const char* locale;
        std::string expected;
    };
    // The "@numbers=deva" keyword asks for Devanagari digits explicitly.
    const Case cases[] = {
        {60, "en_US", "60"},
        {1, "en_US", "1"},
        {12345, "en_US", "12345"},
        {12345, "de_DE", "12345"},
        {60, "ar_EG", "\u0666\u0660"},
        {60, "hi_IN@numbers=deva", "\u096C\u0966"},
    };
    for (const auto& c : cases) EXPECT_EQ(plainNumberText(c.value, c.locale), c.expected) << c.locale << " " << c.value;
}

}  // namespace
