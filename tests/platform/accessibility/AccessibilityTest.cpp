// The reduce-transparency setting and accessibility announcements.

#include "platform/accessibility/AccessibilityAnnouncer.h"
#include "platform/accessibility/AccessibilitySettings.h"
#include "platform/prefs/Preferences.h"
#include "support/TempRoot.h"

#include <gtest/gtest.h>

namespace platform::accessibility {
namespace {

// The settings object is shared by the process, so it is put at false before the observer connects
// and the count starts from a known value. False to true counts one, true to true none, and true
// to false the second.
TEST(AccessibilitySettingsTest, ChangesAreToldOnlyWhenTheValueChanges) {
    auto& settings = AccessibilitySettings::shared();
    settings.setReduceTransparency(false);
    int changes = 0;
    auto subscription = settings.reduceTransparencyChanged.connect([&] { ++changes; });
    settings.setReduceTransparency(true);
    settings.setReduceTransparency(true);
    EXPECT_TRUE(settings.reduceTransparency());
    settings.setReduceTransparency(false);
    EXPECT_EQ(changes, 2);
}

TEST(AccessibilitySettingsTest, TheStartingValueIsTheUsersPreference) {
    testing_support::TempRoot root;
    Preferences::resetProcessState();
    Preferences::setCurrentUserHome("/home/tester");
    auto& settings = AccessibilitySettings::shared();
    // Starting from false means that the true seen after reload() cannot be left over from an
    // earlier test; it has to come from the preference.
    settings.setReduceTransparency(false);
    Preferences prefs(AccessibilitySettings::kPreferenceDomain, PrefUser::Current);
    prefs.set(AccessibilitySettings::kReduceTransparencyKey, true);
    // The preference is synchronized before reload() reads it; if that fails the test ends here,
    // as the rest would prove nothing.
    ASSERT_TRUE(prefs.synchronize());
    settings.reload();
    EXPECT_TRUE(settings.reduceTransparency());
    // Puts the shared object back to false for the tests that follow.
    settings.setReduceTransparency(false);
    Preferences::resetProcessState();
}

TEST(AccessibilityAnnouncerTest, AnnouncementsAreKeptInOrderWithTheirPriority) {
    auto& announcer = AccessibilityAnnouncer::shared();
    // The announcer is shared too, so announcements of earlier tests are dropped before the order
    // is compared.
    announcer.clear();
    std::vector<Announcement> heard;
    auto subscription = announcer.announced.connect([&](const Announcement& a) { heard.push_back(a); });
    announcer.post("Welcome", AnnouncementPriority::High);
    announcer.post("Later", AnnouncementPriority::Low);
    const std::vector<Announcement> expected{{"Welcome", AnnouncementPriority::High},
                                             {"Later", AnnouncementPriority::Low}};
    EXPECT_EQ(announcer.announcements(), expected);
    EXPECT_EQ(heard, expected);
    // Posts five more than are kept, numbered from 0 to kKept + 4. If kKept were 10, the texts
    // would run from 0 to 14, ten would remain and the last would be "14": the list makes room by
    // dropping older entries, not by refusing new ones.
    for (std::size_t i = 0; i < AccessibilityAnnouncer::kKept + 5; ++i)
        announcer.post(std::to_string(i), AnnouncementPriority::Medium);
    EXPECT_EQ(announcer.announcements().size(), AccessibilityAnnouncer::kKept);
    EXPECT_EQ(announcer.announcements().back().text, std::to_string(AccessibilityAnnouncer::kKept + 4));
    announcer.clear();
}

}  // namespace
}  // namespace platform::accessibility
