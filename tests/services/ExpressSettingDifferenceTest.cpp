// The flow items' shared report of an express setting beside the person's
// choice: made for an offered feature only, equal values too, and to the
// process's analytics collector when the caller names none.

#include "flow/engine/HXFlowItem.h"

#include "support/fakes/FakeAnalyticsManager.h"
#include "support/fakes/FakeExpressSetupManager.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using F = ExpressSetupFeature;
using Lines = std::vector<std::string>;

namespace {

// Each row reports into a fresh analytics fake and compares the whole call list, so an unwanted
// report fails just as a missing one does. A recorded line gives the feature, the express value
// and the choice, in that order: express true with choice false reads "LocationServices 1 0".
TEST(ExpressSettingDifferenceTest, OnlyAnOfferedFeatureIsReportedWhateverTheTwoValues) {
    struct Case {
        const char* what;
        bool withManager;
        F feature;
        bool expressValue;
        bool chosen;
        Lines recorded;
    };
    const std::vector<Case> cases = {
        {"no express-setup manager", false, F::LocationServices, true, false, {}},
        {"a feature express setup does not offer", true, F::Tempra, true, false, {}},
        {"express on, chosen off", true, F::LocationServices, true, false,
         {"settingDiffersForFeature LocationServices 1 0"}},
        {"equal values are reported too", true, F::AutoUpdate, false, false, {"settingDiffersForFeature AutoUpdate 0 0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The same two features are offered in each row. The row without a manager passes null in
        // its place, which must be accepted and record nothing.
        auto express = std::make_shared<fakes::FakeExpressSetupManager>();
        express->expressFeatures = {F::LocationServices, F::AutoUpdate};
        express->answers.set("boolValueForFeature", c.expressValue);
        auto analytics = std::make_shared<fakes::FakeAnalyticsManager>();
        HXFlowItem::noteExpressSettingDifference(c.feature, c.chosen, c.withManager ? express.get() : nullptr,
                                                 analytics);
        EXPECT_EQ(analytics->calls.lines(), c.recorded);
    }
}

TEST(ExpressSettingDifferenceTest, WithoutAnAnalyticsManagerTheProcesssCollectorRecords) {
    auto express = std::make_shared<fakes::FakeExpressSetupManager>();
    express->expressFeatures = {F::Murrin};
    auto analytics = std::make_shared<fakes::FakeAnalyticsManager>();
    // The default collector is shared by the whole process, so the old one is kept and put back
    // before the checks; otherwise later tests would report into this fake.
    const auto previous = HXFlowItem::defaultExpressAnalyticsManager();
    HXFlowItem::setDefaultExpressAnalyticsManager(analytics);
    HXFlowItem::noteExpressSettingDifference(F::Murrin, false, express.get());
    HXFlowItem::setDefaultExpressAnalyticsManager(previous);
    // No answer was set for the express value, so the 1 is what the fake gives by default; the 0
    // is the choice passed in.
    EXPECT_EQ(analytics->calls.lines(), Lines{"settingDiffersForFeature Murrin 1 0"});
    EXPECT_EQ(expressFeatureAnalyticsName(static_cast<F>(12)), "AppAnalytics");
}

}  // namespace
