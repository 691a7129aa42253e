// Keyboard use of the in-memory toolkit: the Tab order, Return, Escape,
// Space and the arrows, and the names a screen reader reads.

#include "platform/ui/Application.h"
#include "platform/ui/KeyViewLoop.h"
#include "platform/ui/Window.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/CollectionView.h"
#include "platform/ui/controls/OutlineView.h"
#include "platform/ui/controls/PopUpButton.h"
#include "platform/ui/controls/RadioGroup.h"
#include "platform/ui/controls/SecureTextField.h"
#include "platform/ui/controls/TableView.h"
#include "platform/ui/controls/TextField.h"
#include "platform/ui/controls/TextView.h"
#include "platform/ui/testing/UITestDriver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace platform::ui {
namespace {

// A form: two fields and a checkbox in a column, a bar of three buttons.
struct Form : ::testing::Test {
    // Members are built in this order and destroyed in reverse, so the driver exists before the
    // window and the views and outlives them all.
    UITestDriver driver;
    std::shared_ptr<Window> window = std::make_shared<Window>(Rect{0, 0, 600, 400}, Titled);
    std::shared_ptr<TextField> name = std::make_shared<TextField>();
    std::shared_ptr<SecureTextField> password = std::make_shared<SecureTextField>();
    std::shared_ptr<Button> remember = Button::checkbox("Remember me");
    std::shared_ptr<Button> back = std::make_shared<Button>("Back");
    std::shared_ptr<Button> cancel = std::make_shared<Button>("Cancel");
    std::shared_ptr<Button> next = std::make_shared<Button>("Continue");
    std::shared_ptr<TextField> caption = TextField::label("Not focusable");
    // Holds the titles of the pressed buttons in order, not their identifiers: pressing the view
    // called "next" records "Continue".
    std::vector<std::string> pressed;

    void SetUp() override {
        // Added out of reading order on purpose: the order comes from the frames.
        add(next, "next", {500, 350, 90, 30});
        add(password, "password", {20, 60, 300, 24});
        // Two points lower than the other two buttons and four points shorter. The expected orders
        // still treat the three as one row, so small differences in height must not split a row;
        // sorting strictly by the top edge would put Back after Cancel and Continue.
        add(back, "back", {10, 352, 60, 26});
        add(caption, "caption", {20, 140, 300, 20});
        add(name, "name", {20, 20, 300, 24});
        add(cancel, "cancel", {400, 350, 90, 30});
        add(remember, "remember", {20, 100, 200, 20});
        // Return and Escape become the key equivalents of Continue and Cancel, so they work while
        // the focus is on another view. Tests that hide or disable these buttons rely on this
        // setup.
        next->keyEquivalent.set("\r");
        cancel->keyEquivalent.set("\x1b");
        // Only these three buttons record a press, which is why the cast to Button holds. The
        // checkbox gets no action here, so toggling it leaves the list as it was.
        for (auto* b : {back.get(), cancel.get(), next.get()})
            b->setAction([this](Control& c) { pressed.push_back(static_cast<Button&>(c).title()); });
        // sendKey names no window, so the form's window is made key before a test sends anything.
        window->makeKeyAndOrderFront();
    }
    // The identifier is what focused() returns and what tests pass to driver.find(), so it has to
    // be unique within the form. Tests also use this to add views of their own after SetUp.
    void add(const std::shared_ptr<View>& v, const char* id, Rect frame) {
        v->accessibilityIdentifier.set(id);
        v->frame.set(frame);
        window->contentView()->addSubview(v);
    }
    // The first responder need not be a view, hence the checked cast. An empty string stands for
    // no focused view, and also for a view that was given no identifier.
    std::string focused() const {
        auto* v = dynamic_cast<View*>(window->firstResponder());
        return v ? v->accessibilityIdentifier() : "";
    }
    // Presses Tab the given number of times and notes the focus after each press. The starting
    // view is not in the result, and the focus stays where the last press left it, so a second
    // walk goes on from there.
    std::vector<std::string> walk(unsigned modifiers, int steps) {
        std::vector<std::string> out;
        for (int i = 0; i < steps; ++i) {
            driver.sendKey(Key::Tab, modifiers);
            out.push_back(focused());
        }
        return out;
    }
};

TEST_F(Form, TabAndShiftTabFollowTheReadingOrderAndWrap) {
    struct Case {
        const char* what;
        LayoutDirection direction;
        unsigned modifiers;
        std::vector<std::string> order;
    };
    // Each order has seven entries: the six focusable views and then the first again, to prove the
    // wrap. Right to left reverses only the button bar, since the fields and the checkbox stand
    // one above the other.
    const std::vector<Case> cases = {
        {"Tab", LayoutDirection::LeftToRight, NoModifier,
         {"name", "password", "remember", "back", "cancel", "next", "name"}},
        {"Shift-Tab", LayoutDirection::LeftToRight, ShiftKey,
         {"next", "cancel", "back", "remember", "password", "name", "next"}},
        {"Tab, right to left", LayoutDirection::RightToLeft, NoModifier,
         {"name", "password", "remember", "next", "cancel", "back", "name"}},
        {"Shift-Tab, right to left", LayoutDirection::RightToLeft, ShiftKey,
         {"back", "cancel", "next", "remember", "password", "name", "back"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        driver.app().layoutDirection.set(c.direction);
        // Without a focused view Tab enters at the first view and Shift-Tab at the last. Clearing
        // it keeps one case from starting where the previous one ended.
        window->makeFirstResponder(nullptr);
        EXPECT_EQ(walk(c.modifiers, static_cast<int>(c.order.size())), c.order);
    }
}

TEST_F(Form, TabSkipsWhatCannotTakeTheFocusAndFollowsAPanesOwnOrder) {
    // Four views are left, so the fifth step is the wrap back to the name.
    cancel->hidden.set(true);
    remember->enabled.set(false);
    EXPECT_EQ(walk(NoModifier, 5), (std::vector<std::string>{"name", "password", "back", "next", "name"}));

    // The pane goes from the name straight to Continue; Shift-Tab comes back.
    name->setNextKeyView(next);
    // From Continue, the last view, Tab wraps to the name as usual.
    window->makeFirstResponder(name.get());
    EXPECT_EQ(walk(NoModifier, 2), (std::vector<std::string>{"next", "name"}));
    // The second step is the telling one. From the name, Shift-Tab wraps to Continue in any case;
    // from Continue the reading order would give Back, but the link set on the name leads back to
    // the name.
    EXPECT_EQ(walk(ShiftKey, 2), (std::vector<std::string>{"next", "name"}));
    // A chosen next view that cannot take the focus leaves the reading order in charge.
    next->enabled.set(false);
    // The walk before this ended on the name, whose chosen next view is now disabled, so the step
    // falls back to the password.
    EXPECT_EQ(walk(NoModifier, 1), (std::vector<std::string>{"password"}));

    // Name, password and Back remain: Cancel is hidden, the checkbox and Continue are disabled,
    // and the caption is a label. A loop over a view without children has nothing to offer and
    // answers null in both directions.
    const KeyViewLoop loop(*window->contentView(), LayoutDirection::LeftToRight);
    EXPECT_EQ(loop.views().size(), 3u);
    const KeyViewLoop empty(*std::make_shared<View>(), LayoutDirection::LeftToRight);
    EXPECT_EQ(empty.next(nullptr), nullptr);
    EXPECT_EQ(empty.previous(nullptr), nullptr);
}

TEST_F(Form, AnEditableTextViewTakesTabAsTextAndControlTabLeavesIt) {
    auto notes = std::make_shared<TextView>();
    notes->editable.set(true);
    // Lies between the checkbox at y = 100 and the button bar at y = 350, so Back is its next view
    // in reading order.
    add(notes, "notes", {20, 180, 300, 100});
    window->makeFirstResponder(notes.get());
    driver.sendKey(Key::Tab);
    // Plain Tab is taken as input and the focus stays put; leaving the view therefore needs the
    // Control key, with Shift for the way back.
    EXPECT_EQ(notes->string(), "\t");
    EXPECT_EQ(focused(), "notes");
    driver.sendKey(Key::Tab, ControlKey);
    EXPECT_EQ(focused(), "back");
    driver.sendKey(Key::Tab, ControlKey | ShiftKey);
    EXPECT_EQ(focused(), "notes");
}

TEST_F(Form, ReturnEscapeAndSpaceActOnTheRightButton) {
    struct Case {
        const char* what;
        std::string focus;
        Key key;
        bool fieldTakesReturn;
        std::vector<std::string> pressed;
    };
    // The middle flag gives the field an action of its own, which then takes Return before the
    // default button can. With an empty list of presses, the key must not have reached any of the
    // three buttons.
    const std::vector<Case> cases = {
        {"Return in a field presses the default button", "name", Key::Return, false, {"Continue"}},
        {"Return in a field with its own action stays there", "name", Key::Return, true, {}},
        {"Return on another button still presses the default", "back", Key::Return, false, {"Continue"}},
        {"Escape presses the cancel button", "password", Key::Escape, false, {"Cancel"}},
        {"Space presses the focused button", "back", Key::Space, false, {"Back"}},
        {"Space in a field types", "name", Key::Space, false, {}},
    };
    int fieldActions = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        pressed.clear();
        // Set or cleared anew for each case, because the field is shared. The last case clears it,
        // so no action holding a reference to the local counter is left behind.
        if (c.fieldTakesReturn) name->setAction([&](Control&) { ++fieldActions; });
        else name->clearAction();
        ASSERT_TRUE(window->makeFirstResponder(driver.find(c.focus)));
        driver.sendKey(c.key);
        EXPECT_EQ(pressed, c.pressed);
    }
    // Of the cases that focus the field, one alone gives it an action, so the count is one. The
    // text is a single space because the Return presses before it typed nothing.
    EXPECT_EQ(fieldActions, 1);
    EXPECT_EQ(name->stringValue(), " ");

    // Space toggles the checkbox; Escape does nothing once cancel is hidden.
    window->makeFirstResponder(remember.get());
    driver.sendKey(Key::Space);
    EXPECT_EQ(remember->state(), ControlState::On);
    driver.sendKey(Key::Space);
    EXPECT_EQ(remember->state(), ControlState::Off);
    pressed.clear();
    // The focus is still on the checkbox. A hidden button gives up its key equivalent, so Escape
    // finds nothing to press.
    cancel->hidden.set(true);
    driver.sendKey(Key::Escape);
    EXPECT_TRUE(pressed.empty());
}

// Three rows, "Row 0" to "Row 2", with the column ignored. The accessibility test at the end uses
// the same source.
struct Rows : TableDataSource {
    long numberOfRows(TableView&) override { return 3; }
    Value objectValue(TableView&, const TableColumn*, long row) override { return "Row " + std::to_string(row); }
};

// Five items in a single run; the section is ignored when counting.
struct Items : CollectionDataSource {
    long numberOfItems(CollectionView&, long) override { return 5; }
    std::shared_ptr<View> itemView(CollectionView&, IndexPath path) override {
        return TextField::label("Item " + std::to_string(path.item));
    }
};

TEST_F(Form, ArrowsMoveInRadioGroupsListsAndGrids) {
    auto group = std::make_shared<RadioGroup>(std::vector<std::string>{"Daily", "Weekly", "Never"});
    add(group, "group", {340, 20, 200, 80});
    auto table = std::make_shared<TableView>();
    auto rows = std::make_shared<Rows>();
    table->setDataSource(rows);
    table->reloadData();
    add(table, "table", {340, 120, 200, 72});
    auto grid = std::make_shared<CollectionView>();
    auto items = std::make_shared<Items>();
    // Three items of 60 take 180 of the 200 points and a fourth would need 240. Items 0 to 2 thus
    // form the first line and 3 and 4 the second.
    grid->itemSize.set({60, 40});
    grid->setDataSource(items);
    grid->reloadData();
    add(grid, "grid", {20, 200, 200, 100});  // three items a line
    auto popUp = std::make_shared<PopUpButton>(std::vector<std::string>{"English", "Deutsch"});
    add(popUp, "popup", {340, 300, 120, 24});
    driver.runUntilIdle();

    // The group takes the focus for its buttons: Tab reaches it once.
    const KeyViewLoop loop(*window->contentView(), LayoutDirection::LeftToRight);
    const auto& views = loop.views();
    EXPECT_EQ(std::count(views.begin(), views.end(), group.get()), 1);
    EXPECT_EQ(std::count(views.begin(), views.end(), group->button(0)), 0);

    struct Case {
        const char* what;
        View* focus;
        Key key;
        LayoutDirection direction;
        std::function<long()> selected;
        long expected;
    };
    auto choice = [&] { return group->selectedIndex(); };
    auto row = [&] { return table->selectedRow(); };
    // The grid keeps a set of index paths where the others give one index. It is reduced to the
    // first path's item, or -1 when nothing is selected, so that one comparison serves all three
    // controls.
    auto item = [&] { return grid->selection().empty() ? -1L : grid->selection().begin()->item; };
    // The order matters: each case starts from the selection the previous one left in the same
    // control. In the grid, Right goes from 0 to 1, Down adds a line of three to reach 4, Left in
    // right to left stays at 4 as the last item, and Up returns to 1.
    const std::vector<Case> cases = {
        {"Down chooses the first option", group.get(), Key::Down, LayoutDirection::LeftToRight, choice, 0},
        {"Down again the next", group.get(), Key::Down, LayoutDirection::LeftToRight, choice, 1},
        {"Left in right to left is the next", group.get(), Key::Left, LayoutDirection::RightToLeft, choice, 2},
        {"Down stops at the last", group.get(), Key::Down, LayoutDirection::LeftToRight, choice, 2},
        {"Up the previous", group.get(), Key::Up, LayoutDirection::LeftToRight, choice, 1},
        {"Down selects the first row", table.get(), Key::Down, LayoutDirection::LeftToRight, row, 0},
        {"Down the next row", table.get(), Key::Down, LayoutDirection::LeftToRight, row, 1},
        {"an arrow selects the first item", grid.get(), Key::Right, LayoutDirection::LeftToRight, item, 0},
        {"Right the next item", grid.get(), Key::Right, LayoutDirection::LeftToRight, item, 1},
        {"Down the item below", grid.get(), Key::Down, LayoutDirection::LeftToRight, item, 4},
        {"Left in right to left stops at the last", grid.get(), Key::Left, LayoutDirection::RightToLeft, item, 4},
        {"Up the item above", grid.get(), Key::Up, LayoutDirection::LeftToRight, item, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The direction belongs to the application, not to a view, so every case sets it,
        // including those that go back to left to right.
        driver.app().layoutDirection.set(c.direction);
        ASSERT_TRUE(window->makeFirstResponder(c.focus));
        driver.sendKey(c.key);
        EXPECT_EQ(c.selected(), c.expected);
    }
    // Space or an arrow opens a pop-up's menu.
    window->makeFirstResponder(popUp.get());
    driver.sendKey(Key::Space);
    // Compared by address: the open menu has to be the pop-up's own, not a copy.
    EXPECT_EQ(driver.app().openMenu(), &popUp->menu());
}

// Two continents with their countries.
struct Atlas : OutlineDataSource {
    // The outline knows its items by address, so these strings double as the items' identities.
    // Both vectors are const, which keeps the addresses valid for as long as the source lives.
    const std::vector<std::string> continents{"Europe", "Asia"};
    const std::vector<std::vector<std::string>> countries{{"France", "Spain"}, {"Japan"}};
    // A null item means the root, which has the two continents. Europe answers 2, Asia 1, and a
    // country, matching neither address, 0.
    long numberOfChildren(OutlineView&, OutlineItem item) override {
        if (!item) return 2;
        for (std::size_t i = 0; i < 2; ++i)
            if (item == &continents[i]) return static_cast<long>(countries[i].size());
        return 0;
    }
    // Follows the same scheme as the count: index 1 under the root is Asia, index 1 under Europe
    // is Spain. The index is not checked, so it must be below the number of children.
    OutlineItem child(OutlineView&, long index, OutlineItem item) override {
        if (!item) return &continents[static_cast<std::size_t>(index)];
        for (std::size_t i = 0; i < 2; ++i)
            if (item == &continents[i]) return &countries[i][static_cast<std::size_t>(index)];
        return nullptr;
    }
    bool isExpandable(OutlineView&, OutlineItem item) override { return item == &continents[0] || item == &continents[1]; }
    // Works for continents and countries alike, since every item handed out is the address of a
    // std::string.
    Value objectValue(OutlineView&, const TableColumn*, OutlineItem item) override {
        return *static_cast<const std::string*>(item);
    }
};

TEST_F(Form, RightAndLeftOpenAndCloseTheSelectedItemOfAnOutline) {
    auto outline = std::make_shared<OutlineView>();
    auto atlas = std::make_shared<Atlas>();
    outline->setOutlineDataSource(atlas);
    outline->reloadData();
    add(outline, "atlas", {340, 20, 200, 200});
    window->makeFirstResponder(outline.get());
    // Reads back the rows now showing, top to bottom, with the children of open items among them.
    // Opening Europe turns two names into four.
    auto rows = [&] {
        std::vector<std::string> out;
        for (long r = 0; r < outline->numberOfRows(); ++r) out.push_back(outline->rowView(r)->accessibilityName());
        return out;
    };
    struct Case {
        const char* what;
        Key key;
        LayoutDirection direction;
        std::vector<std::string> rows;
        long selected;
    };
    // Each case goes on from the rows and the selection of the one before. In right to left the
    // two arrows trade roles: Left opens and Right closes.
    const std::vector<Case> cases = {
        {"Down selects Europe", Key::Down, LayoutDirection::LeftToRight, {"Europe", "Asia"}, 0},
        {"Right opens it", Key::Right, LayoutDirection::LeftToRight, {"Europe", "France", "Spain", "Asia"}, 0},
        {"Down goes into it", Key::Down, LayoutDirection::LeftToRight, {"Europe", "France", "Spain", "Asia"}, 1},
        {"Right on a leaf does nothing", Key::Right, LayoutDirection::LeftToRight, {"Europe", "France", "Spain", "Asia"}, 1},
        {"Up again", Key::Up, LayoutDirection::LeftToRight, {"Europe", "France", "Spain", "Asia"}, 0},
        {"Right closes in right to left", Key::Right, LayoutDirection::RightToLeft, {"Europe", "Asia"}, 0},
        {"Left opens in right to left", Key::Left, LayoutDirection::RightToLeft, {"Europe", "France", "Spain", "Asia"}, 0},
        {"Left closes", Key::Left, LayoutDirection::LeftToRight, {"Europe", "Asia"}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        driver.app().layoutDirection.set(c.direction);
        // True is expected in every case, so an arrow on a leaf counts as handled even though it
        // changes neither rows nor selection.
        EXPECT_TRUE(driver.sendKey(c.key));
        EXPECT_EQ(rows(), c.rows);
        EXPECT_EQ(outline->selectedRow(), c.selected);
    }
}

TEST(Accessibility, NamesComeFromLabelsBoundTitlesPlaceholdersAndContents) {
    UITestDriver driver;
    auto caption = TextField::label("Account name");
    auto field = std::make_shared<TextField>();
    field->placeholder.set("Required");
    auto secure = std::make_shared<SecureTextField>();
    secure->placeholder.set("Password");
    secure->setSecret(Secret("hunter2"));
    auto table = std::make_shared<TableView>();
    auto rows = std::make_shared<Rows>();
    table->setDataSource(rows);
    table->reloadData();

    // The name is tried in a fixed order, each step here adding a stronger source: the
    // placeholder, then the title element, then the view's own label.
    EXPECT_EQ(field->accessibilityName(), "Required");
    field->setAccessibilityTitleElement(caption);
    EXPECT_EQ(field->accessibilityName(), "Account name");
    field->accessibilityLabel.set("Full name");
    EXPECT_EQ(field->accessibilityName(), "Full name");
    secure->setAccessibilityTitleElement(caption);
    EXPECT_EQ(secure->accessibilityName(), "Account name");
    // The field holds a secret by now, yet its value reads as empty, so a screen reader never
    // speaks it.
    EXPECT_EQ(secure->accessibilityValue(), "");
    // This drops the test's own and last strong reference, so the fields must not keep their title
    // element alive. The secure field then falls back to its placeholder.
    caption.reset();  // a title element that went away names nothing
    EXPECT_EQ(secure->accessibilityName(), "Password");

    EXPECT_EQ(table->rowView(2)->accessibilityName(), "Row 2");
    // A press through accessibility has the effect of choosing the row, as the selection then
    // shows.
    EXPECT_TRUE(table->rowView(2)->accessibilityPerformPress());
    EXPECT_EQ(table->selectedRow(), 2);
}

}  // namespace
}  // namespace platform::ui
