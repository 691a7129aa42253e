/*
 * Tests the model behind a navigation button: its defaults, when a title is accepted, which way
 * its image points, who hears of changes, and how it validates. The image is worked out from the
 * name, the forward flag, the flip flag and the application's layout direction, so these tests
 * change one input at a time and compare the result with the registered picture.
 */
#include "PanesTestSupport.h"

#include "app/panes/NavigateItem.h"
#include "platform/ui/Application.h"
#include "platform/ui/ImageCatalog.h"

#include <thread>

namespace panestest {
namespace {

class NavigateItemTest : public PanesTest {
protected:
    NavigateItemTest() {
        // Items find their picture by name in the application's catalogue, so "next" must be there
        // before a test asks for it. "unknown" is left unregistered on purpose.
        driver.app().images().registerImage("next", platform::ui::Image::symbol("next", "\u2192"));
    }
};

TEST_F(NavigateItemTest, ANewItemIsAnEnabledVisibleForwardItemWithoutTitleOrImage) {
    NavigateItem item;
    EXPECT_EQ(item.title(), "");
    EXPECT_TRUE(item.enabled());
    EXPECT_FALSE(item.hidden());
    EXPECT_TRUE(item.forward());
    EXPECT_FALSE(item.flipImageBasedOnRTL());
    EXPECT_EQ(item.imageName(), std::nullopt);
    EXPECT_TRUE(item.image().isNull());
}

TEST_F(NavigateItemTest, OnlyAForwardItemKeepsATitleAndTheTestIsMadeWhenItIsSet) {
    NavigateItem back;
    back.setForward(false);
    // The direction is looked at when the title is set: a back item drops it for good, while a
    // forward item that later turns back keeps what it has.
    back.setTitle("Back");
    EXPECT_EQ(back.title(), "");
    back.setForward(true);
    EXPECT_EQ(back.title(), "") << "a dropped title does not come back";

    NavigateItem next;
    next.setTitle("Back");
    EXPECT_EQ(next.title(), "Back");
    next.setForward(false);
    EXPECT_EQ(next.title(), "Back") << "a stored title stays";
}

TEST_F(NavigateItemTest, TheImageFollowsTheReadingDirection) {
    NavigateItem item;
    item.setFlipImageBasedOnRTL(true);
    EXPECT_TRUE(item.image().isNull()) << "no name, no image, even with the flip";

    item.setImageName("next");
    const auto arrow = *driver.app().images().image("next");
    EXPECT_EQ(item.image(), arrow);
    item.setForward(false);
    // Reading left to right, a back item with the flip on gets the mirrored arrow. Right to left,
    // the same item gets the unmirrored one.
    EXPECT_NE(item.image(), arrow);
    EXPECT_EQ(item.image(), item.image()) << "the mirror is made once";

    driver.app().layoutDirection.set(platform::ui::LayoutDirection::RightToLeft);
    EXPECT_EQ(item.image(), arrow);
    item.setFlipImageBasedOnRTL(false);
    EXPECT_EQ(item.image(), arrow);
    item.setImageName("unknown");
    EXPECT_TRUE(item.image().isNull());
}

TEST_F(NavigateItemTest, ObserversOfTheImageHearOfEachFieldItDependsOn) {
    NavigateItem item;
    int told = 0;
    auto observation = item.observeImage([&] { ++told; });
    item.setImageName("next");
    item.setFlipImageBasedOnRTL(true);
    item.setForward(false);
    // One call for each of the name, the flip and the direction. The title and the hidden flag do
    // not affect the image, so the count stays at 3.
    EXPECT_EQ(told, 3);
    item.setTitle("x");
    item.setHidden(true);
    EXPECT_EQ(told, 3);
    observation.cancel();
    item.setForward(true);
    EXPECT_EQ(told, 3);
}

TEST_F(NavigateItemTest, FieldsReportTheirChangesFromAnyThread) {
    NavigateItem item;
    std::vector<bool> hidden;
    auto observation = item.hiddenProperty().observe([&](bool h) { hidden.push_back(h); });
    std::thread([&] { item.setHidden(true); }).join();
    // Sets the value it already has, which observers must not hear of: three calls, two reports.
    item.setHidden(true);
    item.setHidden(false);
    EXPECT_EQ(hidden, (std::vector<bool>{true, false}));
}

TEST_F(NavigateItemTest, ValidationAnswersYesWithoutAValidator) {
    NavigateItem item;
    EXPECT_TRUE(item.validate());
    item.addValidator([](const NavigateItem& i) { return !i.title().empty(); });
    EXPECT_FALSE(item.validate());
    item.setTitle("Continue");
    EXPECT_TRUE(item.validate());
    item.setTitle("");
    // A null validator takes away the earlier one. The title was emptied first, so the old
    // validator would have answered no.
    item.addValidator(nullptr);
    EXPECT_TRUE(item.validate());
}

}  // namespace
}  // namespace panestest
