/*
 * Exercises the small views, cells and helpers of the panes with inputs whose results can be
 * worked out by hand. Changes that a cell puts on the main queue appear after
 * driver.runUntilIdle(), and frames set by constraints appear after a layout pass, so the order of
 * calls matters in those tests. Small local types act as data sources, as a delegate that takes
 * row clicks, and as a canvas that keeps the filled rectangles. The separator cell reads its list
 * from a static source, which its test clears at the end.
 */
#include "PanesTestSupport.h"

#include "app/panes/AccessibleTableView.h"
#include "app/panes/AssignableAccessibilityButton.h"
#include "app/panes/BSSIDTransformer.h"
#include "app/panes/HXAccessibiltyBlockedView.h"
#include "app/panes/HXKeyboardNavigatableTextView.h"
#include "app/panes/HXTextFieldWithSeparatorCell.h"
#include "app/panes/HXUIUtilities.h"
#include "app/panes/IgnoreAccessibliltyTextFieldCell.h"
#include "app/panes/NonFirstResponderTextView.h"
#include "app/panes/OverlayView.h"
#include "app/panes/RoundedImageView.h"
#include "app/panes/TextFieldCellWithMultilineProperty.h"
#include "app/panes/VerticallyCenteredTextFieldCell.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Layer.h"

namespace panestest {
namespace {

class WidgetsTest : public PanesTest {};

TEST_F(WidgetsTest, AMultilineCellReportsWrappingAfterTheMainQueueRan) {
    auto cell = std::make_shared<TextFieldCellWithMultilineProperty>("One line");
    // The width of 200 is what later decides whether a text wraps. Frame and text are in place
    // before awakeFromNib(), and lineHeight() is read after it.
    cell->frame.set({0, 0, 200, 20});
    cell->awakeFromNib();
    const double oneLine = cell->lineHeight();
    EXPECT_GT(oneLine, 0);

    cell->setStringValue("A much longer text that cannot fit on one line of two hundred points");
    EXPECT_FALSE(cell->multiline()) << "the change waits for the main queue";
    EXPECT_EQ(cell->stringValue(), "One line");
    // The text and the multiline flag change together here. Until the queue has run, both still
    // describe the old text.
    driver.runUntilIdle();
    EXPECT_TRUE(cell->multiline());

    cell->setStringValue("Short");
    driver.runUntilIdle();
    // The flag also goes back to false, so it follows the current text and does not stick after
    // one long value.
    EXPECT_FALSE(cell->multiline());
    EXPECT_EQ(cell->stringValue(), "Short");
}

TEST_F(WidgetsTest, AVerticallyCentredCellMovesItsTextDownByHalfTheSpareHeight) {
    VerticallyCenteredTextFieldCell cell("Title");
    const double textHeight = cell.sizeThatFits({300, 0}).height;
    // Half of the spare height goes above the text, and the lower edge stays where it was. With a
    // text height of 20, the spare height is 80, so the rectangle starts at 10 + 40 = 50, is 60
    // high and still ends at 110.
    const auto rect = cell.titleRectForBounds({0, 10, 300, 100});
    EXPECT_DOUBLE_EQ(rect.minY(), 10 + (100 - textHeight) / 2);
    EXPECT_DOUBLE_EQ(rect.height(), 100 - (100 - textHeight) / 2);
    EXPECT_EQ(rect.width(), 300);
}

TEST_F(WidgetsTest, AccessibilityAdjustments) {
    EXPECT_FALSE(HXAccessibiltyBlockedView().isAccessibilityElement());
    EXPECT_FALSE(IgnoreAccessibliltyTextFieldCell("x").isAccessibilityElement());

    auto label = platform::ui::TextField::label("Join network");
    int clicks = 0;
    auto button = std::make_shared<AssignableAccessibilityButton>("", [&](platform::ui::Control&) { ++clicks; });
    // The button follows the label instead of copying its text once, so the change made below
    // shows up as its new name.
    button->setAccesssibilityLabel(label);
    EXPECT_EQ(button->accessibilityName(), "Join network");
    label->stringValue.set("Join other network");
    EXPECT_EQ(button->accessibilityName(), "Join other network");
    EXPECT_TRUE(button->accessibilityPerformPress());
}

// Three rows, so the row 2 selected below is the last one.
struct Rows : platform::ui::TableDataSource {
    long numberOfRows(platform::ui::TableView&) override { return 3; }
};

// The second base is what sets this apart from a plain TableDelegate: the table allows a press
// only when its delegate has it. The selected row is noted at the moment of the call.
struct ClickingDelegate : platform::ui::TableDelegate, AccessibleTableViewRowClicks {
    std::vector<long> clicked;
    void rowWasClicked(platform::ui::TableView& table) override { clicked.push_back(table.selectedRow()); }
};

TEST_F(WidgetsTest, AnAccessibleTablePassesAPressToADelegateThatTakesRowClicks) {
    auto rows = std::make_shared<Rows>();
    auto plain = std::make_shared<platform::ui::TableDelegate>();
    auto clicking = std::make_shared<ClickingDelegate>();
    auto table = std::make_shared<AccessibleTableView>();
    table->setDataSource(rows);
    // The rows are loaded before the selection, so that row 2 exists when it is selected.
    table->reloadData();
    table->selectRow(2);

    table->setDelegate(plain);
    EXPECT_FALSE(table->isAccessibilityPressAllowed());
    EXPECT_FALSE(table->accessibilityPerformPress());
    // A refused press leaves the last row at -1, although row 2 is selected.
    EXPECT_EQ(table->lastMouseDownRow(), -1);

    table->setDelegate(clicking);
    EXPECT_TRUE(table->isAccessibilityPressAllowed());
    EXPECT_TRUE(table->accessibilityPerformPress());
    // A press through accessibility has no mouse position, so the selected row takes the place of
    // the row under the pointer.
    EXPECT_EQ(table->lastMouseDownRow(), 2);
    EXPECT_EQ(clicking->clicked, std::vector<long>{2});
}

TEST_F(WidgetsTest, KeyboardRulesOfTheTextViews) {
    HXKeyboardNavigatableTextView navigable;
    EXPECT_TRUE(navigable.acceptsFirstResponder());
    std::vector<std::string> commands;
    auto observation = navigable.commandInterpreted.connect([&](const std::string& c) { commands.push_back(c); });
    navigable.keyDown(platform::ui::Event::keyDown(platform::ui::Key::Down));
    // Neither Tab nor the event without characters adds a command, so the list ends up with the
    // one from the Down key.
    navigable.keyDown(platform::ui::Event::keyDown(platform::ui::Key::Tab));
    platform::ui::Event empty = platform::ui::Event::keyDown("");
    navigable.keyDown(empty);
    EXPECT_EQ(commands, std::vector<std::string>{"moveDown:"});

    NonFirstResponderTextView passive;
    // The view is made editable to show that it refuses the keyboard focus even then.
    passive.editable.set(true);
    EXPECT_FALSE(passive.acceptsFirstResponder());
    EXPECT_FALSE(passive.becomeFirstResponder());
}

TEST_F(WidgetsTest, AnOverlayEndsSwipesAndScrolling) {
    OverlayView overlay;
    // A true result means that the overlay has taken the event, which is how scrolling and swiping
    // end here.
    EXPECT_TRUE(overlay.scrollWheel(platform::ui::Event::scroll({1, 1}, 0, 5)));
    platform::ui::Event swipe;
    swipe.type = platform::ui::EventType::Swipe;
    EXPECT_TRUE(overlay.swipe(swipe));
}

TEST_F(WidgetsTest, ASquareRoundedImageViewIsACircle) {
    auto view = std::make_shared<RoundedImageView>();
    view->frame.set({0, 0, 64, 64});
    view->layoutSubtreeIfNeeded();
    // The direct call makes sure that the layer values are worked out from the frame even if the
    // pass above found nothing to do.
    view->layout();
    // The radius is half of the side: 64 / 2 = 32.
    EXPECT_EQ(view->layer().cornerRadius(), 32);
    EXPECT_EQ(view->layer().borderWidth(), 1);
    EXPECT_EQ(view->layer().borderColor(), platform::ui::Color::clear());
    EXPECT_FALSE(view->layer().masksToBounds());
}

TEST_F(WidgetsTest, TheStationTransformerFormatsTextOnly) {
    BSSIDTransformer transformer;
    EXPECT_EQ(transformer.transformedValue(platform::Value("a0:b1:c2:d3:e4:f5")),
              std::optional<std::string>("Station a0:b1:c2:d3:e4:f5"));
    // A value that is not text is turned down instead of converted, so 42 does not become "Station
    // 42".
    EXPECT_EQ(transformer.transformedValue(platform::Value(std::int64_t{42})), std::nullopt);
    EXPECT_EQ(transformer.transformedValue(platform::Value()), std::nullopt);
    // A value is never read as a format.
    EXPECT_EQ(transformer.transformedValue(platform::Value("%@ %s")), std::optional<std::string>("Station %@ %s"));
}

// Keeps the rectangles passed to fill() and ignores all other drawing. A separator drawn in
// another way, such as with strokeRoundedRect(), would leave the list empty and fail the count
// check.
class RecordingCanvas : public platform::ui::Canvas {
public:
    std::vector<platform::ui::Rect> fills;
    void save() override {}
    void restore() override {}
    void translate(double, double) override {}
    void scale(double, double) override {}
    void clipToOval(const platform::ui::Rect&) override {}
    void clipToRoundedRect(const platform::ui::Rect&, double, double) override {}
    // Colour and composite operation are dropped, so a test can check where a fill went but not
    // how it looked.
    void fill(const platform::ui::Rect& r, const platform::ui::Color&, platform::ui::CompositeOperation) override {
        fills.push_back(r);
    }
    void strokeOval(const platform::ui::Rect&, const platform::ui::Color&, double) override {}
    void strokeRoundedRect(const platform::ui::Rect&, double, double, const platform::ui::Color&, double) override {}
    void drawImage(const platform::ui::Image&, const platform::ui::Rect&, platform::ui::CompositeOperation,
                   double) override {}
    void drawText(const std::string&, const platform::ui::Point&, const platform::ui::Font&,
                  const platform::ui::Color&) override {}
};

struct Networks : platform::ui::TableDataSource {
    // A test may change the count, and the table is told of it by reloadData().
    long count = 3;
    long numberOfRows(platform::ui::TableView&) override { return count; }
};

TEST_F(WidgetsTest, TheSeparatorCellDrawsALineOnlyOnSeparatorRowsOfALongerTable) {
    using platform::Value;
    // Entry n of this list belongs to row n of the table. Entry 1 alone has the separator key, so
    // row 1 is the one that draws.
    HXTextFieldWithSeparatorCell::setNetworkListSource([] {
        return Value::array({Value::dictionary({{"SSID", "Home"}}),
                             Value::dictionary({{HXTextFieldWithSeparatorCell::kSeparatorKey, true}}),
                             Value::dictionary({{"SSID", "Cafe"}})});
    });
    auto networks = std::make_shared<Networks>();
    auto table = std::make_shared<platform::ui::TableView>();
    table->rowHeight.set(20);
    table->setDataSource(networks);
    table->reloadData();
    // Three rows of 20 points fill the height of 60, which puts row 1 between y 20 and y 40.
    table->frame.set({0, 0, 300, 60});
    table->layoutSubtreeIfNeeded();
    HXTextFieldWithSeparatorCell cell;

    RecordingCanvas canvas;
    EXPECT_FALSE(cell.drawSeparatorIfNeeded(canvas, table->rectOfRow(0), *table));
    EXPECT_TRUE(cell.drawSeparatorIfNeeded(canvas, table->rectOfRow(1), *table));
    ASSERT_EQ(canvas.fills.size(), 1u);
    // The line lies in the middle of the row, at 20 + 20 / 2 = 30. It is one point high and as
    // wide as the row.
    EXPECT_EQ(canvas.fills[0], (platform::ui::Rect{0, 30, 300, 1}));

    // A table of one row draws no separator, even on a separator entry.
    HXTextFieldWithSeparatorCell::setNetworkListSource(
        [] { return Value::array({Value::dictionary({{HXTextFieldWithSeparatorCell::kSeparatorKey, true}})}); });
    // The list and the row count come from separate sources, so both are cut to one entry before
    // the table is reloaded.
    networks->count = 1;
    table->reloadData();
    EXPECT_FALSE(cell.drawSeparatorIfNeeded(canvas, table->rectOfRow(0), *table));
    // Nor does a cell outside a table.
    platform::ui::View other;
    EXPECT_FALSE(cell.drawSeparatorIfNeeded(canvas, {0, 0, 10, 10}, other));
    // The source is static and outlives this test, so it is cleared to keep this list from
    // reaching later tests.
    HXTextFieldWithSeparatorCell::setNetworkListSource(nullptr);
}

TEST_F(WidgetsTest, FillingAndCentringAViewLeaveOnlyTheChild) {
    auto parent = std::make_shared<platform::ui::View>(platform::ui::Rect{0, 0, 400, 300});
    // These children are there to be removed, since the helper must leave its own child alone in
    // the parent.
    for (int i = 0; i < 3; ++i) parent->addSubview(std::make_shared<platform::ui::View>());
    auto child = std::make_shared<platform::ui::View>();
    HXUIUtilities::completelyFillWithView(*parent, child);
    ASSERT_EQ(parent->subviews().size(), 1u);
    EXPECT_EQ(parent->subviews()[0], child);
    // Constraints change a frame only in a layout pass, so the frame is checked after one.
    parent->layoutSubtreeIfNeeded();
    EXPECT_EQ(child->frame(), (platform::ui::Rect{0, 0, 400, 300}));

    auto spinner = std::make_shared<platform::ui::View>();
    // The helper only places the spinner, so the size has to come from the spinner's own
    // constraints.
    platform::ui::LayoutConstraint::activate(platform::ui::fixedSize(spinner, {40, 40}));
    HXUIUtilities::setCenteredView(*parent, spinner);
    ASSERT_EQ(parent->subviews().size(), 1u);
    parent->layoutSubtreeIfNeeded();
    // The centred origin is (400 - 40) / 2 = 180 across and (300 - 40) / 2 = 130 down.
    EXPECT_EQ(spinner->frame(), (platform::ui::Rect{180, 130, 40, 40}));
}

}  // namespace
}  // namespace panestest
