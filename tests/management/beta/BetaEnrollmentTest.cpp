// The beta programme question of a migration: when it arises from this
// computer's programme and the source's, what is traced when it does not,
// the sheet on the setup window (its decline button, its answers, the trace
// of a decline), and the status texts found by name in the registry.

#include "support/FakeNeighbours.h"
#include "support/PaneHarness.h"
#include "support/fakes/FakeAnalyticsManager.h"

#include "app/window/PelwickWindowController.h"
#include "management/ManagementRegistration.h"
#include "management/beta/AnalyticsConstantsTransformer.h"
#include "management/beta/BetaEnrollmentController.h"
#include "flow/state/SetupStateManagerFactories.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/StringTable.h"
#include "platform/ui/Window.h"
#include "platform/ui/controls/Button.h"

#include <gtest/gtest.h>

#include <future>

namespace {

using platform::Value;
using testing_support::PaneHarness;
namespace fs = std::filesystem;

TEST(AnalyticsConstantsTransformerTest, TurnsEachStatusIntoItsTextAndIsFoundByName) {
    // The registry is shared by the whole process and may already hold the transformer from
    // earlier work. Emptying the entry first shows that addManagers() is what registers it.
    platform::ValueTransformerRegistry::setValueTransformer(nullptr, AnalyticsConstantsTransformer::kName);
    EXPECT_EQ(platform::ValueTransformerRegistry::valueTransformerForName("AnalyticsConstantsTransformer"), nullptr);
    SetupStateManagerFactories factories;
    ManagementRegistration::addManagers(factories);
    auto transformer = platform::ValueTransformerRegistry::valueTransformerForName("AnalyticsConstantsTransformer");
    ASSERT_TRUE(transformer) << "the management subsystem registers it";
    // An integer without a text of its own, such as 7 or 0, gives "Unknown". A value that is no
    // integer gives the longer text: the string "1" is not parsed, and true is not taken for 1.
    const std::pair<Value, const char*> cases[] = {
        {Value(1), "Target re-enrolled"},
        {Value(2), "Target declined"},
        {Value(3), "Target ineligible [Source not enrolled]"},
        {Value(4), "Target ineligible [Already enrolled]"},
        {Value(7), "Unknown"},
        {Value(0), "Unknown"},
        {Value("1"), "Unknown value to transform"},
        {Value(true), "Unknown value to transform"},
        {Value(), "Unknown value to transform"},
    };
    for (const auto& [status, text] : cases)
        EXPECT_EQ(transformer->transformedValue(status), Value(text)) << status.description();
    EXPECT_EQ(transformer->transformedValueClass(), "string");
    EXPECT_FALSE(transformer->allowsReverseTransformation());
}

TEST(BetaEnrollmentControllerTest, TheQuestionArisesOnlyForASourceInAnotherProgramme) {
    struct Case {
        const char* name;
        // A nullopt leaves the key out of the property list altogether, which is different from
        // writing false.
        std::optional<Value> enrolled, current;
        std::int64_t source;
        bool asks;
        const char* traced;  // nothing: no trace
    };
    // The programme is stored as a string in some rows and as a number in another, and both have
    // to be read. In the last row the stored "5" equals the source's 5, yet the question arises
    // because Enrolled is false, so the name alone does not count as being in the programme.
    // Traces 3 and 4 are the two "ineligible" texts of the transformer.
    const Case cases[] = {
        {"a source in no programme", Value(true), Value("5"), 0, false, "traceBetaReEnrollmentStatus 3"},
        {"a source in this computer's programme", Value(true), Value("5"), 5, false, "traceBetaReEnrollmentStatus 4"},
        {"this computer in none, the source in 5", std::nullopt, std::nullopt, 5, true, nullptr},
        {"this computer in 5, the source in 6", Value(true), Value(5), 6, true, nullptr},
        {"a programme named but not enrolled", Value(false), Value("5"), 5, true, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing_support::TempRoot root;
        platform::log::Capture capture;
        platform::Dictionary beta;
        if (c.enrolled) beta["Enrolled"] = *c.enrolled;
        if (c.current) beta["CurrentProgram"] = *c.current;
        // The property list is written before the controller exists, so it does not matter whether
        // the controller reads it when built or when asked.
        root.write("/var/lib/arvenel/services/beta.plist", platform::plist::serialize(Value(beta)));
        auto analytics = std::make_shared<fakes::FakeAnalyticsManager>();
        auto controller = std::make_shared<BetaEnrollmentController>(analytics);
        EXPECT_EQ(controller->shouldEnrollCurrentSystemIntoBetaToMatchSourceProgram(c.source), c.asks);
        if (c.traced) {
            EXPECT_EQ(analytics->calls.lines(), std::vector<std::string>{c.traced});
        } else {
            EXPECT_TRUE(analytics->calls.lines().empty());
        }
        if (c.enrolled && c.enrolled->truthValue()) {
            // Each enrolled row names programme 5, as text or as a number, and the log prints both
            // as [5].
            EXPECT_TRUE(capture.contains("[Beta Program enrollment]: Current Target is enrolled in Beta Program [5]"));
        }
    }
}

class BetaEnrollmentSheetTest : public ::testing::Test {
protected:
    // The button titles are checked as real English text, so the real string table replaces the
    // harness's copy. The cache is cleared after the copy because a table loaded earlier would
    // still be served.
    BetaEnrollmentSheetTest() {
        fs::copy_file(sourceResources / "strings" / "en" / "Localizable.plist",
                      harness.root.path() / "resources" / "strings" / "en" / "Localizable.plist",
                      fs::copy_options::overwrite_existing);
        platform::StringTable::clearCache();
    }
    // The body runs before the members are destroyed. Clearing here keeps the next test from
    // getting strings cached from this harness.
    ~BetaEnrollmentSheetTest() override { platform::StringTable::clearCache(); }

    // Asks on the setup window; the answer once the sheet has ended.
    std::future<bool> ask(bool compulsory) {
        // A promise cannot be copied and the callback outlives this call, so both sides share it
        // through a pointer. A second answer would make set_value throw.
        auto answer = std::make_shared<std::promise<bool>>();
        controller->showSheetForBaseWindow(harness.controller->sharedWindow(), "Ada's Computer", 5, compulsory,
                                           [answer](bool accepted) { answer->set_value(accepted); });
        // Settling before the return lets callers check the sheet right after ask().
        harness.settle();
        return answer->get_future();
    }
    bool shownOnTheWindow() {
        // The controller may have no window, so the pointer is tested first. A window that is no
        // longer attached to the setup window counts as not shown.
        auto* sheet = controller->window();
        return sheet && sheet->sheetParent() == harness.controller->window();
    }

    // This stays above the harness so that it holds the resource root found before the harness is
    // built. The copy in the constructor needs a source outside the harness's own directory.
    fs::path sourceResources = platform::StringTable::resourceRoot();
    PaneHarness harness;
    std::shared_ptr<fakes::FakeAnalyticsManager> analytics = std::make_shared<fakes::FakeAnalyticsManager>();
    std::shared_ptr<BetaEnrollmentController> controller = std::make_shared<BetaEnrollmentController>(analytics);
};

// A plain pane, so that the setup window is up.
class PlainItem : public HXFlowItem {
public:
    // The pane is kept after the first call, so the item hands out one controller however often it
    // is asked.
    std::shared_ptr<PelwickViewController> viewController() override {
        if (!pane_) pane_ = std::make_shared<PelwickViewController>();
        return pane_;
    }

private:
    std::shared_ptr<PelwickViewController> pane_;
};

HXFlowItemDescriptor plain() {
    HXFlowItemDescriptor descriptor;
    descriptor.kind = HXFlowItemKind::Country;
    descriptor.make = [](const std::shared_ptr<SetupStateManager>&) { return std::make_shared<PlainItem>(); };
    return descriptor;
}

TEST_F(BetaEnrollmentSheetTest, ACompulsorySheetOffersAnotherSourceAndDecliningIsTraced) {
    ASSERT_TRUE(harness.show(plain()));
    auto answer = ask(true);
    ASSERT_TRUE(shownOnTheWindow());
    EXPECT_EQ(controller->noButton()->title(), "Choose Another Computer");
    EXPECT_TRUE(harness.capture.contains(
        "Alert [Beta Program enrollment]: Presenting for Source [Ada's Computer | Program: 5] - Target to enroll "
        "[Compulsory]"));
    ASSERT_TRUE(harness.press(BetaEnrollmentController::kNoButton));
    harness.settle();
    // The wait is bounded and asserted first, because get() on a future that is never answered
    // would block the whole run.
    ASSERT_EQ(answer.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_FALSE(answer.get());
    EXPECT_FALSE(shownOnTheWindow());
    // The trace is waited for, not read at once, since it may come after the answer. Status 2 is
    // the one the transformer renders as "Target declined".
    EXPECT_TRUE(analytics->calls.waitFor("traceBetaReEnrollmentStatus 2"));
    EXPECT_TRUE(harness.capture.contains(
        "Alert [Beta Program enrollment]: User opted out of enrolling Target in Seed Program [5]."));
}

TEST_F(BetaEnrollmentSheetTest, AnOptionalSheetSaysNotNowAndContinueAccepts) {
    ASSERT_TRUE(harness.show(plain()));
    auto answer = ask(false);
    ASSERT_TRUE(shownOnTheWindow());
    EXPECT_EQ(controller->noButton()->title(), "Not Now");
    // The yes button answers true and leaves the call list empty, whereas declining records status
    // 2.
    ASSERT_TRUE(harness.press(BetaEnrollmentController::kYesButton));
    harness.settle();
    ASSERT_EQ(answer.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_TRUE(answer.get());
    EXPECT_TRUE(analytics->calls.lines().empty()) << "accepting is traced by the caller, once it enrolled";
    EXPECT_TRUE(harness.capture.contains("Alert [Beta Program enrollment]: Tearing down"));
}

}  // namespace
