/*
 * Checks three views that draw their content from a data source: a table, an outline and a grid of
 * tiles. The small models here answer the views' questions about counts and content, and the
 * table's and grid's models also decide what may be selected and record the changes they are told
 * of. Tests call reloadData() after connecting or changing a model and before they look at rows or
 * cells. Frames are compared with exact numbers, which follow from the heights, sizes and spacings
 * in use.
 */
#include "platform/ui/Window.h"
#include "platform/ui/controls/CollectionView.h"
#include "platform/ui/controls/OutlineView.h"
#include "platform/ui/controls/ScrollView.h"
#include "platform/ui/controls/TableView.h"
#include "platform/ui/controls/TextField.h"
#include "platform/ui/testing/UITestDriver.h"

#include <gtest/gtest.h>

#include <map>

namespace platform::ui {
namespace {

// Data source and delegate in one. The name "---" marks a separator, which refuses selection and
// is 9 high; -1 for the other rows leaves the height to the table, which makes them 24. Rows index
// the names unchecked, so they must lie below numberOfRows().
struct Networks : TableDataSource, TableDelegate {
    std::vector<std::string> names{"Home", "---", "Office", "Cafe"};
    // The selected row after each notice, -1 for none, so a test can check both the order and the
    // number of notices.
    std::vector<long> changes;
    long numberOfRows(TableView&) override { return static_cast<long>(names.size()); }
    Value objectValue(TableView&, const TableColumn*, long row) override { return names[static_cast<std::size_t>(row)]; }
    bool shouldSelectRow(TableView&, long row) override { return names[static_cast<std::size_t>(row)] != "---"; }
    double heightOfRow(TableView&, long row) override { return names[static_cast<std::size_t>(row)] == "---" ? 9 : -1; }
    void selectionDidChange(TableView& t) override { changes.push_back(t.selectedRow()); }
};

struct TableFixture : ::testing::Test {
    UITestDriver driver;
    std::shared_ptr<Window> window = std::make_shared<Window>(Rect{0, 0, 400, 300}, Titled);
    std::shared_ptr<ScrollView> scroll = std::make_shared<ScrollView>();
    std::shared_ptr<TableView> table = std::make_shared<TableView>();
    std::shared_ptr<Networks> model = std::make_shared<Networks>();

    void SetUp() override {
        table->accessibilityIdentifier.set("networks");
        table->setDataSource(model);
        table->setDelegate(model);
        // The viewport is 60 high and the rows together 81, so the last row is cut off until the
        // table scrolls.
        scroll->frame.set({0, 0, 400, 60});
        scroll->setDocumentView(table);
        window->contentView()->addSubview(scroll);
        table->reloadData();
        window->makeKeyAndOrderFront();
        driver.runUntilIdle();
    }
};

// Rows stack without gaps: 24 + 9 + 24 + 24 = 81. Row 1 therefore starts at 24 and row 3 at 24 + 9
// + 24 = 57, and they are as wide as the scroll view.
TEST_F(TableFixture, RowsShowTheDataAtTheirHeights) {
    ASSERT_EQ(table->numberOfRows(), 4);
    EXPECT_EQ(table->viewAt(2, 0)->displayedText(), "Office");
    EXPECT_EQ(table->rectOfRow(1), Rect(0, 24, 400, 9));
    EXPECT_EQ(table->rowView(3)->frame(), Rect(0, 57, 400, 24));
    EXPECT_EQ(table->frame().size, (Size{400, 81}));
    EXPECT_TRUE(driver.exists("Cafe"));
}

TEST_F(TableFixture, SelectionFollowsClicksKeysAndTheDelegate) {
    EXPECT_TRUE(driver.selectRow("networks", 2));
    EXPECT_EQ(table->selectedRow(), 2);
    EXPECT_TRUE(table->rowView(2)->selected());
    // True here means that the click was made, not that the row was selected: the clicked row
    // becomes 1 while the selection stays at 2.
    EXPECT_TRUE(driver.selectRow("networks", 1));  // the separator refuses
    EXPECT_EQ(table->selectedRow(), 2);
    EXPECT_EQ(table->clickedRow(), 1);
    // Keys go to the first responder, so the table has to become it before any are sent.
    window->makeFirstResponder(table.get());
    driver.sendKey(Key::Down);
    EXPECT_EQ(table->selectedRow(), 3);
    // Row 3 ends at 81, so an offset of 21 is the least that shows it whole in 60 points.
    EXPECT_EQ(scroll->contentOffset().y, 81 - 60);  // scrolled to show it
    driver.sendKey(Key::Up);
    EXPECT_EQ(table->selectedRow(), 2);
    driver.sendKey(Key::Up);  // the separator is refused and passed over
    EXPECT_EQ(table->selectedRow(), 0);
    driver.sendKey(Key::Up);  // nothing above the first row
    EXPECT_EQ(table->selectedRow(), 0);
    table->selectRow(3);
    // One entry for each real change: the refused click and the Up at the first row add none,
    // while selecting from code is reported like a click.
    EXPECT_EQ(model->changes, (std::vector<long>{2, 3, 2, 0, 3}));
}

TEST_F(TableFixture, ReloadingKeepsOnlyRowsThatStillExist) {
    table->selectRow(3);
    model->names.pop_back();
    // Row 3 no longer exists, so the reload drops the selection and tells the delegate, rather
    // than moving to a neighbouring row.
    table->reloadData();
    EXPECT_EQ(table->selectedRow(), -1);
    EXPECT_EQ(model->changes.back(), -1);
    table->allowsMultipleSelection.set(true);
    // Three names are left, with the separator at 1, so 0 and 2 are the rows that can be selected
    // together.
    table->selectRows({0, 2});
    EXPECT_EQ(table->selectedRows(), (std::vector<long>{0, 2}));
    table->deselectAll();
    EXPECT_TRUE(table->selectedRows().empty());
}

// A tree of names: "" is the root.
struct Tree : OutlineDataSource {
    // Having an entry here is what makes an item expandable; a name without one, such as "alice",
    // counts no children.
    std::map<std::string, std::vector<std::string>> children{
        {"", {"Users", "Apps"}}, {"Users", {"alice", "bob"}}, {"Apps", {"Editor"}}};
    // An item is the address of its string in this vector. It must not change once items are
    // handed out, as growth would move the strings and leave the items dangling.
    std::vector<std::string> storage{"", "Users", "Apps", "alice", "bob", "Editor"};
    // The same name gives the same pointer each time, so tests can compare items directly. An
    // unknown name gives null, which is also how the root is written.
    OutlineItem handle(const std::string& name) const {
        for (const auto& s : storage)
            if (s == name) return &s;
        return nullptr;
    }
    // Dereferences the item, so null must be dealt with before the call.
    static const std::string& name(OutlineItem item) { return *static_cast<const std::string*>(item); }
    long numberOfChildren(OutlineView&, OutlineItem item) override {
        auto it = children.find(item ? name(item) : "");
        return it == children.end() ? 0 : static_cast<long>(it->second.size());
    }
    // at() throws for an item without children, and the index is not checked, so ask only within
    // numberOfChildren().
    OutlineItem child(OutlineView&, long index, OutlineItem item) override {
        return handle(children.at(item ? name(item) : "")[static_cast<std::size_t>(index)]);
    }
    bool isExpandable(OutlineView&, OutlineItem item) override { return children.count(name(item)) != 0; }
    Value objectValue(OutlineView&, const TableColumn*, OutlineItem item) override { return name(item); }
};

TEST(OutlineView, ExpandedItemsShowTheirChildrenIndented) {
    UITestDriver driver;
    auto tree = std::make_shared<Tree>();
    OutlineView outline;
    outline.setOutlineDataSource(tree);
    outline.reloadData();
    EXPECT_EQ(outline.numberOfRows(), 2);
    outline.expandItem(tree->handle("Users"));
    // The rows are now Users, alice, bob, Apps: bob is row 2, one level down, and Apps has moved
    // from row 1 to 3.
    ASSERT_EQ(outline.numberOfRows(), 4);
    EXPECT_EQ(outline.itemAtRow(2), tree->handle("bob"));
    EXPECT_EQ(outline.levelForRow(2), 1);
    EXPECT_EQ(outline.rowForItem(tree->handle("Apps")), 3);
    outline.frame.set({0, 0, 300, 200});
    outline.layoutSubtreeIfNeeded();
    // One level of depth indents the cell by 16; the layout has to run before its frame is read.
    EXPECT_EQ(outline.viewAt(1, 0)->frame().minX(), 16);
    outline.selectRow(1);
    EXPECT_EQ(outline.selectedItem(), tree->handle("alice"));
    outline.collapseItem(tree->handle("Users"));
    EXPECT_EQ(outline.numberOfRows(), 2);
    outline.expandItem(nullptr, true);  // the root itself is not an item
    outline.expandItem(tree->handle("Apps"), true);
    // Users is still collapsed, so the rows are Users, Apps and Editor. Had the call for the root
    // opened everything, alice and bob would count too.
    EXPECT_EQ(outline.numberOfRows(), 3);
}

// Five tiles, the last of which refuses selection. The whole selection is stored at each notice.
struct Tiles : CollectionDataSource, CollectionDelegate {
    std::vector<std::set<IndexPath>> selected;
    long numberOfItems(CollectionView&, long) override { return 5; }
    std::shared_ptr<View> itemView(CollectionView&, IndexPath p) override {
        return TextField::label("Tile " + std::to_string(p.item));
    }
    bool shouldSelect(CollectionView&, IndexPath p) override { return p.item != 4; }
    void didSelect(CollectionView&, const std::set<IndexPath>& paths) override { selected.push_back(paths); }
};

TEST(CollectionView, ItemsFlowInRowsAndSelectionAsksTheDelegate) {
    UITestDriver driver;
    auto tiles = std::make_shared<Tiles>();
    auto grid = std::make_shared<CollectionView>();
    grid->setDataSource(tiles);
    grid->setDelegate(tiles);
    grid->itemSize.set({100, 50});
    grid->interitemSpacing.set(10);
    grid->lineSpacing.set(5);
    grid->frame.set({0, 0, 330, 200});
    grid->reloadData();
    grid->layoutSubtreeIfNeeded();
    // Three tiles and two gaps take 3 * 100 + 2 * 10 = 320 of the 330 points, and a fourth would
    // not fit. Tile 2 starts at 2 * 110 = 220, and tile 3 opens the next row at 50 + 5 = 55.
    EXPECT_EQ(grid->cell({0, 2})->frame(), Rect(220, 0, 100, 50));
    EXPECT_EQ(grid->cell({0, 3})->frame(), Rect(0, 55, 100, 50));
    // The item's view fills its cell and is placed relative to it, hence the origin of 0, 0.
    EXPECT_EQ(grid->itemView({0, 3})->frame(), Rect(0, 0, 100, 50));
    EXPECT_TRUE(grid->clickItem({0, 1}));
    // A refused tile makes the click report false, keeps the earlier selection and sends no second
    // notice.
    EXPECT_FALSE(grid->clickItem({0, 4}));
    EXPECT_EQ(grid->selection(), (std::set<IndexPath>{{0, 1}}));
    EXPECT_TRUE(grid->cell({0, 1})->selected());
    EXPECT_EQ(tiles->selected.size(), 1u);
}

}  // namespace
}  // namespace platform::ui
