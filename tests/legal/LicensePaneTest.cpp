// The licence step in the real setup window over fake neighbours: it runs
// only while the terms marker exists, Agree needs the confirmation sheet,
// agreeing saves the warranty before its marker goes, and Disagree puts the
// terms marker back.

#include "legal/license/LicenseFlowItem.h"
#include "legal/license/LicenseViewerController.h"

#include "flow/state/HXMarkerFiles.h"
#include "platform/foundation/StringTable.h"
#include "platform/ui/Window.h"
#include "platform/ui/controls/TextView.h"
#include "support/PaneHarness.h"

#include <gtest/gtest.h>

namespace {

using testing_support::PaneHarness;
using Action = PelwickWindowControllerFlowCompletionAction;
namespace fs = std::filesystem;

class LicensePaneTest : public ::testing::Test {
protected:
    LicensePaneTest() {
        const fs::path resources = harness.root.path() / "resources";
        fs::copy(sourceResources / "legal", resources / "legal", fs::copy_options::recursive);
        fs::copy_file(sourceResources / "strings" / "en" / "Legal.plist", resources / "strings" / "en" / "Legal.plist");
        platform::StringTable::clearCache();
        harness.root.write(kHXTOSRequiredCookiePath, "");
        HXResetMarkerCachesForTesting();
    }
    ~LicensePaneTest() override { HXResetMarkerCachesForTesting(); }

    bool showPane(PaneHarness::Run run = {}) {
        if (!harness.show(LicenseFlowItem::descriptor(), run)) return false;
        return harness.waitForIdlePane(LicenseViewerController::kIdentifier) &&
               harness.pumpUntil([&] { return harness.driver.isEnabled(PaneHarness::kContinueButton); });
    }
    fakes::FakeSystemAdministration& daemon() { return *harness.neighbours.systemAdministration; }
    bool sheetShown() { return harness.driver.exists(LicenseViewerController::kConfirmAgreeButton); }

    // Before the harness: the resources of the source tree.
    fs::path sourceResources = platform::StringTable::resourceRoot();
    PaneHarness harness;
};

TEST_F(LicensePaneTest, AgreeNeedsTheConfirmationSheet) {
    ASSERT_TRUE(showPane());
    EXPECT_EQ(harness.driver.text(PaneHarness::kContinueButton), "Agree");
    EXPECT_EQ(harness.driver.text("Cancel Button"), "Disagree");
    EXPECT_FALSE(harness.driver.isShown(PaneHarness::kBackButton));
    EXPECT_EQ(harness.driver.text("LicenseTitle1"), "1.  Kivora Ostrel Software Licence Agreement");
    auto* licence = harness.driver.find<platform::ui::TextView>("LicenseText1");
    ASSERT_TRUE(licence);
    EXPECT_EQ(licence->string().substr(licence->string().size() - 5), " more");
    ASSERT_TRUE(licence->clickLink(CollapsibleLicense::kExpansionMarker));
    EXPECT_NE(licence->string().find("may not make the software available over a network"), std::string::npos);
    EXPECT_EQ(licence->string().substr(licence->string().size() - 5), " less");

    ASSERT_TRUE(harness.press(PaneHarness::kContinueButton));
    ASSERT_TRUE(harness.pumpUntil([&] { return sheetShown(); }));
    ASSERT_TRUE(harness.press(LicenseViewerController::kConfirmDisagreeButton));
    harness.settle();
    EXPECT_FALSE(sheetShown());
    EXPECT_EQ(harness.completions(), 0u) << "disagreeing in the sheet stays on the pane";
    EXPECT_EQ(harness.current(), LicenseViewerController::kIdentifier);

    ASSERT_TRUE(harness.press(PaneHarness::kContinueButton));
    ASSERT_TRUE(harness.pumpUntil([&] { return sheetShown(); }));
    ASSERT_TRUE(harness.press(LicenseViewerController::kConfirmAgreeButton));
    ASSERT_TRUE(harness.waitForCompletions(1));
    EXPECT_EQ(harness.completion(), Action::Forward);
}

TEST_F(LicensePaneTest, AgreeingSavesTheWarrantyAndThenRemovesTheMarkers) {
    harness.root.write(kHXShowHardwareWarrantyCookiePath, "");
    HXResetMarkerCachesForTesting();
    harness.neighbours.autoAdvance->active = true;  // management advances the pane: no sheet
    ASSERT_TRUE(showPane());
    EXPECT_TRUE(harness.driver.exists("LicenseText3")) << "the warranty is listed with the marker";
    harness.pane()->goToNextPane();
    ASSERT_TRUE(harness.waitForCompletions(1));
    EXPECT_FALSE(sheetShown());
    ASSERT_TRUE(daemon().waitForCall("removeHardwareWarrantyCookie"));
    ASSERT_TRUE(daemon().waitForCall("removeTOSRequiredCookie"));
    const auto lines = daemon().calls.lines();
    const auto save = std::find_if(lines.begin(), lines.end(),
                                   [](const std::string& l) { return l.rfind("saveDocumentationData Warranty.rtf ", 0) == 0; });
    const auto removal = std::find(lines.begin(), lines.end(), "removeHardwareWarrantyCookie");
    ASSERT_NE(save, lines.end());
    EXPECT_LT(save - lines.begin(), removal - lines.begin()) << "the warranty is saved before its marker goes";
    EXPECT_TRUE(harness.capture.contains("Wrote hardware warranty with success: true"));
}

TEST_F(LicensePaneTest, AFailedWarrantySaveKeepsTheWarrantyMarker) {
    harness.root.write(kHXShowHardwareWarrantyCookiePath, "");
    HXResetMarkerCachesForTesting();
    harness.neighbours.autoAdvance->active = true;
    daemon().answers.set("saveDocumentationData", false);
    ASSERT_TRUE(showPane());
    harness.pane()->goToNextPane();
    ASSERT_TRUE(harness.waitForCompletions(1));
    ASSERT_TRUE(daemon().waitForCall("removeTOSRequiredCookie"));
    ASSERT_TRUE(harness.pumpUntil([&] { return harness.capture.contains("Wrote hardware warranty with success: false"); }));
    EXPECT_EQ(daemon().calls.countOperation("removeHardwareWarrantyCookie"), 0u);
}

TEST_F(LicensePaneTest, WithoutTheWarrantyMarkerNothingIsSavedAndBothMarkersGo) {
    harness.neighbours.autoAdvance->active = true;
    ASSERT_TRUE(showPane());
    harness.pane()->goToNextPane();
    ASSERT_TRUE(harness.waitForCompletions(1));
    ASSERT_TRUE(daemon().waitForCall("removeHardwareWarrantyCookie"));
    ASSERT_TRUE(daemon().waitForCall("removeTOSRequiredCookie"));
    EXPECT_EQ(daemon().calls.countOperation("saveDocumentationData"), 0u);
}

TEST_F(LicensePaneTest, DisagreeInTheFallbackRunPutsTheTermsMarkerBack) {
    ASSERT_TRUE(showPane({HXPrimaryType::Pelwick, HXSecondaryType::LicenseFallback}));
    ASSERT_TRUE(harness.press("Cancel Button"));
    ASSERT_TRUE(harness.waitForCompletions(1));
    EXPECT_TRUE(daemon().waitForCall("setTOSRequiredCookie"));
    EXPECT_EQ(harness.completion(), Action::Stay);
    EXPECT_TRUE(harness.capture.contains("User went back through license pane, replaced cookie with success: true"));
}

TEST_F(LicensePaneTest, WithoutAnyDocumentAgreeStaysOffAndAnErrorShows) {
    fs::remove_all(harness.root.path() / "resources" / "legal");
    ASSERT_TRUE(harness.show(LicenseFlowItem::descriptor()));
    ASSERT_TRUE(harness.waitForIdlePane(LicenseViewerController::kIdentifier));
    harness.settle();
    EXPECT_TRUE(harness.driver.isShown(LicenseContentViewController::kErrorIdentifier));
    EXPECT_FALSE(harness.driver.isEnabled(PaneHarness::kContinueButton));
}

// One harness per case: each is a run of its own.
TEST(LicenseStep, DoesNotRunWithoutTheMarkerOrAfterTheCloudSignInAgreed) {
    struct Case {
        const char* name;
        bool marker;
        bool agreedInCloud;
    };
    for (const Case& c : {Case{"no marker", false, false}, Case{"agreed in the cloud sign-in", true, true}}) {
        SCOPED_TRACE(c.name);
        PaneHarness run;
        if (c.marker) run.root.write(kHXTOSRequiredCookiePath, "");
        HXResetMarkerCachesForTesting();
        run.neighbours.cirrant->answers.set("agreedToTOS", c.agreedInCloud);
        auto registry = std::make_shared<HXFlowItemRegistry>();
        registry->registerDescriptor(LicenseFlowItem::descriptor());
        ASSERT_TRUE(run.start(registry, {}, false));
        ASSERT_TRUE(run.pumpUntil([&] { return run.capture.contains("Not using License for initial flow because it does not need to run"); }));
        EXPECT_EQ(run.current(), "");
        EXPECT_FALSE(run.capture.contains("Loading licenses..."));
        if (c.agreedInCloud) {
            EXPECT_TRUE(run.neighbours.systemAdministration->waitForCall("removeTOSRequiredCookie"));
        }
    }
    HXResetMarkerCachesForTesting();
}

TEST_F(LicensePaneTest, ASkipByManagementRemovesTheTermsMarkerAndOtherSkipsDoNot) {
    harness.state = harness.neighbours.makeState(HXPrimaryType::Pelwick, HXSecondaryType::None, 501);
    LicenseFlowItem::flowItemSkipped(FlowItemSkipReason::drummetSecondaryType, *harness.state);
    LicenseFlowItem::flowItemSkipped(FlowItemSkipReason::cloudConfig, *harness.state);
    EXPECT_TRUE(daemon().waitForCall("removeTOSRequiredCookie"));
    EXPECT_EQ(daemon().calls.countOperation("removeTOSRequiredCookie"), 1u);
}

}  // namespace
