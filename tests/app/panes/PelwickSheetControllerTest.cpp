/*
 * Tests how a sheet is shown over a parent window, kept alive, ended and reported, and how the
 * information sheet turns a rich text document into plain reading matter. Showing a sheet
 * registers it in a shared set, which holds it while the caller lets go. Ending it goes to the
 * handler given when it was shown, or to the sheet's own hook if there was none.
 */
#include "PanesTestSupport.h"

#include "app/panes/PelwickInfoSheetController.h"
#include "app/panes/PelwickSheetController.h"
#include "platform/ui/Window.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/ScrollView.h"

namespace panestest {
namespace {

// A bare sheet that notes each call of the end hook, so that a test can tell the hook from a
// handler.
class RecordingSheet : public PelwickSheetController {
public:
    std::vector<std::pair<int, void*>> ends;

protected:
    std::shared_ptr<platform::ui::Window> loadWindow() override {
        return std::make_shared<platform::ui::Window>(platform::ui::Rect{0, 0, 300, 200}, platform::ui::Titled);
    }
    void sheetDidEnd(platform::ui::Window&, int returnCode, void* contextInfo) override {
        ends.emplace_back(returnCode, contextInfo);
    }
};

class PelwickSheetControllerTest : public PanesTest {
protected:
    std::shared_ptr<platform::ui::Window> parent =
        std::make_shared<platform::ui::Window>(platform::ui::Rect{0, 0, 800, 600}, platform::ui::Titled);
    // The parent is put on screen before any sheet is attached to it.
    PelwickSheetControllerTest() { parent->makeKeyAndOrderFront(); }
};

TEST_F(PelwickSheetControllerTest, AShownSheetKeepsItselfAliveUntilItEndsAndThenCallsItsHandler) {
    std::vector<long> codes;
    std::weak_ptr<RecordingSheet> weak;
    {
        auto sheet = std::make_shared<RecordingSheet>();
        weak = sheet;
        sheet->showForWindow(*parent, [&](long code) { codes.push_back(code); });
        // Adding 100 tells the two handlers apart: ending with 2 through this one gives 102.
        sheet->showForWindow(*parent, [&](long code) { codes.push_back(100 + code); });
    }
    // The block's own pointer is gone, so a successful lock proves that the registration alone
    // kept the sheet alive. From here on this pointer holds it too, which the checks after the end
    // rely on.
    auto sheet = weak.lock();
    ASSERT_TRUE(sheet) << "the pane need not hold it";
    EXPECT_EQ(PelwickSheetController::shownSheetCount(), 1u) << "shown twice, held once";
    EXPECT_EQ(parent->attachedSheet(), sheet->window());

    sheet->endSheet();
    // Ending without a code reports 0, and only to the first handler.
    EXPECT_EQ(codes, std::vector<long>{0});
    EXPECT_TRUE(sheet->ends.empty()) << "the handler replaces the hook";
    // The registration goes with the first end, although the second begin has attached the same
    // window again.
    EXPECT_FALSE(PelwickSheetController::isShown(*sheet));
    // The second begin waited behind the first; it ends in turn.
    EXPECT_EQ(parent->attachedSheet(), sheet->window());
    sheet->endSheetWithReturnCode(2);
    EXPECT_EQ(codes, (std::vector<long>{0, 102}));
    EXPECT_EQ(parent->attachedSheet(), nullptr);
}

TEST_F(PelwickSheetControllerTest, WithoutAHandlerTheHookHearsTheReturnCode) {
    auto sheet = std::make_shared<RecordingSheet>();
    sheet->showForWindow(*parent);
    EXPECT_TRUE(PelwickSheetController::isShown(*sheet));
    sheet->endSheetWithReturnCode(1);
    ASSERT_EQ(sheet->ends.size(), 1u);
    EXPECT_EQ(sheet->ends[0].first, 1);
    // No context was given when the sheet was shown, so the hook gets null.
    EXPECT_EQ(sheet->ends[0].second, nullptr);
    EXPECT_EQ(parent->attachedSheet(), nullptr);
    EXPECT_EQ(PelwickSheetController::shownSheetCount(), 0u);
}

TEST_F(PelwickSheetControllerTest, AnInfoSheetShowsItsDocumentWithLinksAsPlainText) {
    const auto bundle = root.path() / "bundle";
    std::filesystem::create_directories(bundle);
    // A document with one bold word and one link, so that dropping the link can be checked apart
    // from keeping other styling.
    std::ofstream(bundle / "Warranty.rtf")
        << R"({\rtf1\ansi Read the {\b terms} at {\field{\*\fldinst{HYPERLINK "https://example.com/terms"}}{\fldrslt the site}}.})";
    auto sheet = std::make_shared<PelwickInfoSheetController>("Warranty", bundle);
    // The link's visible words stay in the text; its target does not.
    EXPECT_EQ(sheet->content().plainText(), "Read the terms at the site.");
    EXPECT_FALSE(sheet->content().hasLinks());
    bool boldKept = false;
    for (const auto& run : sheet->content().runs()) boldKept = boldKept || run.attributes.bold;
    EXPECT_TRUE(boldKept) << "only the linked run loses its styling";

    std::vector<long> codes;
    sheet->showForWindow(*parent, [&](long code) { codes.push_back(code); });
    ASSERT_TRUE(sheet->scrollView());
    EXPECT_TRUE(sheet->scrollView()->edgeShading().top);
    EXPECT_TRUE(sheet->scrollView()->edgeShading().bottom);
    EXPECT_FALSE(sheet->scrollView()->edgeShading().left);
    EXPECT_TRUE(sheet->scrollView()->edgeShading().dynamic);
    // A new sheet starts at the top of its document.
    EXPECT_EQ(sheet->scrollView()->contentOffset(), (platform::ui::Point{0, 0}));
    EXPECT_EQ(driver.text("InfoSheetText"), "Read the terms at the site.");

    // The OK button ends the sheet like endSheet(): the handler hears 0 and the registration is
    // gone.
    ASSERT_TRUE(driver.press("InfoSheetOKButton"));
    EXPECT_EQ(codes, std::vector<long>{0});
    EXPECT_FALSE(PelwickSheetController::isShown(*sheet));
}

TEST_F(PelwickSheetControllerTest, AMissingDocumentGivesAnEmptySheet) {
    // The root holds no such document; the sheet can still be made, with empty content.
    auto sheet = std::make_shared<PelwickInfoSheetController>("Nothing", root.path());
    EXPECT_TRUE(sheet->content().empty());
}

}  // namespace
}  // namespace panestest
