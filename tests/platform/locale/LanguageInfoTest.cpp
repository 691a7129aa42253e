#include "platform/locale/LanguageInfo.h"

#include <gtest/gtest.h>

namespace {

using platform::locale::LanguageInfo;

// Each step of the locale data's fallback: a parent the data names wins over
// cutting the last part, and a Traditional Chinese locale never falls back
// to the Simplified "zh".
TEST(LanguageInfo, TheParentLocaleFollowsTheLocaleData) {
    const struct {
        const char* identifier;
        const char* parent;
    } cases[] = {
        {"en_GB", "en-001"},   // named by the data
        {"en-GB", "en-001"},   // either spelling
        {"en_001", "en"},      // cut
        {"en", ""},            // a bare language falls to the root
        {"zh_Hant_HK", "zh-Hant"},
        {"zh-Hant", ""},       // the data names the root, not "zh"
        {"sr_Latn_RS", "sr-Latn"},
        {"fr_CA", "fr"},
        {"root", ""},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(LanguageInfo::parentLocale(c.identifier), c.parent) << c.identifier;
}

}  // namespace
