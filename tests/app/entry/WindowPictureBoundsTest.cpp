// The picture of the setup window that the daemon asks for covers the
// content view's bounds, not the whole window.

#include "LaunchTestSupport.h"

#include "app/window/PelwickWindowController.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace {

class WindowPictureBoundsTest : public LaunchTest {
protected:
    std::string pictureData() {
        std::optional<platform::Value> reply;
        delegate->getDrummetWindowRepresentationFromApp([&](platform::Value d) { reply = d; });
        driver.runUntilIdle();
        if (!reply) return "no reply";
        const platform::Value* data = reply->find("kHXWindowDataKey");
        if (!data || !data->dataValue()) return "no picture";
        return std::string(data->dataValue()->begin(), data->dataValue()->end());
    }
};

TEST_F(WindowPictureBoundsTest, ThePictureIsTheContentViewsBounds) {
    asSetupUser(0, 0);
    launch();
    ASSERT_NE(delegate, nullptr);
    platform::ui::Window* window = delegate->windowController()->window();
    ASSERT_NE(window, nullptr);
    platform::ui::View* content = window->contentView();
    ASSERT_NE(content, nullptr);

    const auto bounds = content->bounds();
    EXPECT_EQ(pictureData(), "FAKE-TIFF " + std::to_string(static_cast<int>(bounds.width())) + "x" +
                                 std::to_string(static_cast<int>(bounds.height())));

    // A content view smaller than its window: the picture follows the view.
    window->frame.set({100, 100, 900, 700});
    content->frame.set({50, 40, 800, 600});
    EXPECT_EQ(content->bounds(), platform::ui::Rect(0, 0, 800, 600));
    EXPECT_EQ(pictureData(), "FAKE-TIFF 800x600");
}

}  // namespace
