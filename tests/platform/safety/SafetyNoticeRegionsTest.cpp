// The region test of the safety-and-handling notice over the root's facts.

#include "platform/safety/SafetyNoticeRegions.h"

#include "platform/foundation/PropertyList.h"
#include "support/TempRoot.h"

#include <gtest/gtest.h>

namespace {

using platform::Value;
using platform::safety::SafetyNoticeRegions;

// Puts a facts file under a temporary root, asks by region whether the notice is needed and for
// its text, then spoils the file and asks again, so each answer has to follow the file as it
// stands.
TEST(SafetyNoticeRegions, RegionsRequireTheNoticeAsTheFactsSay) {
    testing_support::TempRoot root;
    EXPECT_FALSE(SafetyNoticeRegions::requiresNotice("en", "KR")) << "no facts: no region requires it";
    // The 7 is no region name and must not spoil its neighbours, and the lower-case br still has
    // to match BR.
    root.write(SafetyNoticeRegions::kServiceFile,
               platform::plist::serialize(Value::dictionary(
                   {{"RegionsRequiringNotice", Value::array({"KR", 7, "br"})}, {"NoticeText", "Handle with care."}})));
    struct Case {
        std::optional<std::string> region;
        bool expected;
    };
    for (const Case& c : {Case{"KR", true}, Case{"kr", true}, Case{"BR", true}, Case{"US", false},
                          Case{"", false}, Case{std::nullopt, false}}) {
        EXPECT_EQ(SafetyNoticeRegions::requiresNotice("en", c.region), c.expected) << c.region.value_or("none");
    }
    EXPECT_EQ(SafetyNoticeRegions::noticeText("en", "KR"), "Handle with care.");
    root.write(SafetyNoticeRegions::kServiceFile, "not a property list");
    EXPECT_FALSE(SafetyNoticeRegions::requiresNotice("en", "KR"));
    // The text falls back to something when the file cannot be parsed.
    EXPECT_FALSE(SafetyNoticeRegions::noticeText("en", "KR").empty());
}

}  // namespace
