/*
 * Checks canonicalLocaleIdentifier against a small table: a hyphen becomes an underscore ("en-GB"
 * gives "en_GB"), and an empty identifier stays empty.
 */
#include "platform/locale/LocaleIdentifier.h"

#include <gtest/gtest.h>

namespace {

TEST(LocaleIdentifier, CanonicalFormsAgreeWithIcu) {
    const struct {
        const char* given;
        const char* canonical;
    } cases[] = {
        {"fr_FR", "fr_FR"},
        {"en-GB", "en_GB"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::locale::canonicalLocaleIdentifier(c.given), c.canonical) << c.given;
    }
}

}  // namespace
