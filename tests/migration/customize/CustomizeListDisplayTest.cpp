// The customization's list display over the migration stand-in's tree: how
// sizes read, which cell each node gets, the row heights from the cached
// prototypes, which rows may be selected, the one-user rule of a managed
// migration, and the buttons of the quick-item and password lists.

#include "CustomizeFixture.h"

#include "migration/customize/CustomizeTablesByteCountFormatter.h"
#include "migration/customize/MigrationCustomizeQuickItemTableDelegate.h"
#include "migration/customize/MigrationCustomizePasswordCollectTableDelegate.h"
#include "migration/customize/NameInConflictImageTransformer.h"
#include "migration/customize/SizeFormatter.h"
#include "migration/customize/SizeTransformer.h"
#include "migration/customize/TreeViewDelegate.h"
#include "platform/foundation/ValueTransformer.h"
#include "platform/ui/Window.h"
#include "platform/ui/controls/OutlineView.h"
#include "platform/ui/controls/TableView.h"
#include "platform/ui/testing/UITestDriver.h"
#include "support/TempRoot.h"

#include <gtest/gtest.h>

namespace {

using namespace customize_testing;
using platform::Value;
using platform::migration::CustomizationNode;
using platform::migration::IncomingUser;
namespace ui = platform::ui;

// The type and `extra` are two of the inputs that decide which cell a row gets; the third, a
// represented user, is added by userNode.
std::shared_ptr<CustomizationNode> node(const std::string& name, std::int64_t type, bool extra = false) {
    auto made = std::make_shared<CustomizationNode>(name, type);
    made->setDisplaysExtraInfo(extra);
    return made;
}

// What makes this a user's node is the represented user, not the type, which is why the type can
// still be varied. The name serves as both short and full name.
std::shared_ptr<CustomizationNode> userNode(const std::string& name, std::int64_t type = CustomizationNode::kTypeGroup,
                                            bool extra = false) {
    auto made = node(name, type, extra);
    made->setRepresentedUser(std::make_shared<IncomingUser>(name, name, false, thisComputersAccounts()));
    return made;
}

// An outline over the tree below `root`, its items given by the data source.
struct Outline {
    // The members are initialised in the order they are declared, so `source` must stay declared
    // before `delegate`, whose initialiser takes it.
    explicit Outline(std::shared_ptr<CustomizationNode> root, bool managed = false)
        : source(std::make_shared<CustomizeTreeDataSource>(std::move(root))),
          delegate(std::make_shared<TreeViewDelegate>(source)),
          outline(std::make_shared<ui::OutlineView>()) {
        delegate->setShouldDoManagedMigration(managed);
        outline->setOutlineDataSource(source);
        outline->setOutlineDelegate(delegate);
        outline->reloadData();
    }
    std::shared_ptr<CustomizeTreeDataSource> source;
    std::shared_ptr<TreeViewDelegate> delegate;
    std::shared_ptr<ui::OutlineView> outline;
};

TEST(CustomizeSizeTexts, EachValueReadsAsTheListsShowIt) {
    const SizeFormatter prefixed(std::string("Space remaining: "));
    const SizeFormatter bare(std::nullopt);
    const CustomizeTablesByteCountFormatter table;
    struct Case {
        std::int64_t bytes;
        std::string withPrefix;
        std::string withoutPrefix;
        std::string inTable;
    };
    // For SizeFormatter -1 means still calculating and -2 gives no text, prefix included, while
    // other negative numbers are real sizes. The table formatter knows no such special values: -1
    // reads as a byte count there. It leaves out small sizes instead: 10,485,759 shows nothing and
    // 10,485,760 (10 × 1024 × 1024) is the first of these to show, though both round to 10.5 MB in
    // decimal units.
    const Case cases[] = {
        {-1, "Space remaining: Calculating…", "Calculating…", "\u2014 -1 byte"},
        {-2, "", "", "\u2014 -2 bytes"},
        {0, "Space remaining: 0 bytes", "0 bytes", ""},
        {-5'000'000'000, "Space remaining: -5 GB", "-5 GB", "\u2014 -5 GB"},
        {10'485'759, "Space remaining: 10.5 MB", "10.5 MB", ""},
        {10'485'760, "Space remaining: 10.5 MB", "10.5 MB", "\u2014 10.5 MB"},
        {1'234'567'890'123, "Space remaining: 1.23 TB", "1.23 TB", "\u2014 1.23 TB"},
        {999, "Space remaining: 999 bytes", "999 bytes", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(prefixed.stringForObjectValue(Value(c.bytes)), c.withPrefix);
        EXPECT_EQ(bare.stringForObjectValue(Value(c.bytes)), c.withoutPrefix);
        // The table's formatter takes no prefix; the dash before the size is its own.
        EXPECT_EQ(table.stringForObjectValue(Value(c.bytes)), c.inTable);
    }
    // Anything that is not a number is still being calculated; the table shows nothing.
    EXPECT_EQ(prefixed.stringForObjectValue(Value("big")), "Space remaining: Calculating…");
    EXPECT_EQ(prefixed.stringForObjectValue(Value()), "Space remaining: Calculating…");
    EXPECT_EQ(table.stringForObjectValue(Value()), "");
}

TEST(CustomizeSizeTexts, MissingSpaceIsRedAfterThePrefixAndTheNamedTransformersAreRegistered) {
    SizeTransformer::registerNamedTransformers("en_GB");
    // Were the second registration to win, the texts below would follow French conventions, such
    // as another decimal mark and other unit names.
    SizeTransformer::registerNamedTransformers("fr_FR");  // once only: the first stays
    auto freeSpace = std::dynamic_pointer_cast<const SizeTransformer>(
        platform::ValueTransformerRegistry::valueTransformerForName("SizeFreeSpaceTransformer"));
    ASSERT_TRUE(freeSpace);
    // -5,000,000,000 means that 5 GB are lacking. The result comes in two runs, so that the prefix
    // keeps the normal colour and only the amount turns red.
    const auto missing = freeSpace->transformedStyledValue(Value(std::int64_t{-5'000'000'000}));
    ASSERT_EQ(missing.runs().size(), 2u);
    EXPECT_EQ(missing.runs()[0].text, "Space remaining: ");
    EXPECT_FALSE(missing.runs()[0].attributes.color);
    EXPECT_EQ(missing.runs()[1].text, "-5 GB");
    EXPECT_EQ(missing.runs()[1].attributes.color, SizeTransformer::systemRed());
    EXPECT_EQ(missing.runs()[1].attributes.fontSize, SizeTransformer::kFontSize);
    // -1 is not missing space: it is still being calculated, in the normal colour.
    const auto calculating = freeSpace->transformedStyledValue(Value(-1));
    // A single run without a colour shows that the red depends on more than the minus sign.
    ASSERT_EQ(calculating.runs().size(), 1u);
    EXPECT_FALSE(calculating.runs()[0].attributes.color);
    // No alignment is set for this transformer, which leaves the choice to the view; the
    // selected-items one below asks for the right edge.
    EXPECT_FALSE(freeSpace->textAlignment());

    auto selected = std::dynamic_pointer_cast<const SizeTransformer>(
        platform::ValueTransformerRegistry::valueTransformerForName("SizeSelectedItemsTransformer"));
    ASSERT_TRUE(selected);
    EXPECT_EQ(selected->textAlignment(), ui::TextAlignment::Right);
    EXPECT_EQ(selected->transformedValue(Value(12000)), Value("Selected: 12 KB"));
    auto plain = platform::ValueTransformerRegistry::valueTransformerForName("SizeTransformer");
    ASSERT_TRUE(plain);
    // The unprefixed transformer follows the formatter's rule for -2: an empty string, not a
    // missing value.
    EXPECT_EQ(plain->transformedValue(Value(-2)), Value(""));
    EXPECT_TRUE(platform::ValueTransformerRegistry::valueTransformerForName("SizeFreeSpaceSoFarTransformer"));

    auto conflict = std::dynamic_pointer_cast<const NameInConflictImageTransformer>(
        platform::ValueTransformerRegistry::valueTransformerForName("NameInConflictImageTransformer"));
    ASSERT_TRUE(conflict);
    ASSERT_TRUE(conflict->image(Value(true)));
    EXPECT_TRUE(conflict->image(Value(true))->isTemplate());
    // No conflict gives no image at all, so the view has nothing to draw.
    EXPECT_FALSE(conflict->image(Value(false)));
}

class CustomizeTreeTest : public ::testing::Test {
protected:
    // The source writes its files into this root while it is constructed, so the root has to be
    // declared first; it is also destroyed last.
    testing_support::TempRoot root;
    MigrationSource source{root};
};

TEST_F(CustomizeTreeTest, TheTreeHoldsTheSourcesUsersAndTheirRealFilesSized) {
    // This load returns as soon as the tree is built, and its sizing may still be running when the
    // second load starts. The second must give complete sizes all the same.
    auto unsized = source.loadTree(false);
    ASSERT_TRUE(unsized);
    auto tree = source.loadTree(true);
    ASSERT_TRUE(tree);
    ASSERT_EQ(tree->userNodes().size(), 3u);
    const auto& ada = tree->userNodes()[0];
    EXPECT_EQ(ada->name(), "Ada Lovelace");
    EXPECT_TRUE(ada->isUserNode());
    // The node's size is the sum of the files below it: letter.txt, ideas.md and cat.raw, 17,357
    // in all.
    EXPECT_EQ(ada->size(), 12 + 5000 + 12345);
    std::vector<std::pair<std::string, std::int64_t>> items;
    for (const auto& item : ada->children()) items.emplace_back(item->name(), item->size());
    EXPECT_EQ(items, (std::vector<std::pair<std::string, std::int64_t>>{{"Documents", 5012}, {"cat.raw", 12345}}));
    // The folder becomes an ordinary item and the single file a small item, and this difference
    // later picks the cell and the row height.
    EXPECT_EQ(ada->children()[0]->type(), CustomizationNode::kTypeItem);
    EXPECT_EQ(ada->children()[1]->type(), CustomizationNode::kTypeSmallItem);
    EXPECT_EQ(tree->userNodes()[2]->size(), 0);
    // The root adds up its users: 17,357 for ada, 8 for grace and 0 for linus make 17,365.
    EXPECT_EQ(tree->root()->size(), 12 + 5000 + 12345 + 8);
    EXPECT_TRUE(tree->root()->userSelected());

    // Incoming users clash with this computer's accounts by short or full name.
    const auto users = tree->incomingUsers();
    EXPECT_EQ(users[0]->userConflictState(), 0u);
    // Only the short name clashes for grace, since the full names differ, and the local account is
    // an administrator. For linus it is the full name, against a standard account.
    EXPECT_EQ(users[1]->userConflictState(), IncomingUser::kConflictShortName);
    EXPECT_TRUE(users[1]->isConflictingWithAnAdmin());
    EXPECT_EQ(users[2]->userConflictState(), IncomingUser::kConflictFullName);
    EXPECT_FALSE(users[2]->isConflictingWithAnAdmin());
    // The state follows the name chosen for the import: "ghopper" is free here, so the conflict
    // ends, and resetNamesForImport brings back "grace" and with it the conflict.
    users[1]->shortNameForImport.set("ghopper");
    EXPECT_EQ(users[1]->userConflictState(), 0u);
    users[1]->resetNamesForImport();
    EXPECT_EQ(users[1]->userConflictState(), IncomingUser::kConflictShortName);
}

TEST_F(CustomizeTreeTest, AUserStillBeingSizedShowsCalculating) {
    // The tree is built straight from a record, without the load that would size it, so the user
    // keeps the placeholder size it starts with.
    auto tree = std::make_shared<platform::migration::CustomizationTree>(
        Value::dictionary({{"Name", kSource},
                           {"Users", Value::array({Value::dictionary({{"ShortName", "ada"}, {"FullName", "Ada"}})})}}),
        thisComputersAccounts());
    ASSERT_EQ(tree->userNodes().size(), 1u);
    EXPECT_EQ(tree->userNodes()[0]->size(), CustomizationNode::kSizeCalculating);
    const SizeFormatter bare(std::nullopt);
    // This ties the node's placeholder to the value the formatter takes as still calculating; if
    // one changed alone, the list would show a wrong size or nothing.
    EXPECT_EQ(bare.stringForObjectValue(Value(tree->userNodes()[0]->size())), "Calculating…");
}

TEST(CustomizeTreeViewDelegate, EachNodeGetsTheCellOfItsKind) {
    auto root = node("root", CustomizationNode::kTypeGroup);
    struct Case {
        std::shared_ptr<CustomizationNode> node;
        std::string identifier;
    } cases[] = {
        {userNode("small user", CustomizationNode::kTypeSmallItem, true), "User_NameOnlySmallCell"},
        {userNode("user with extra", CustomizationNode::kTypeGroup, true), "User_ExtraInfoCell"},
        {userNode("user"), "User_NameOnlyCell"},
        {node("small", CustomizationNode::kTypeSmallItem, true), "NameOnlySmallCell"},
        {node("folder with extra", CustomizationNode::kTypeItem, true), "ExtraInfoCell"},
        {node("folder", CustomizationNode::kTypeItem), "NameOnlyCell"},
    };
    // Children are added in the order of the cases, so row n of the outline belongs to cases[n] in
    // the loop below.
    for (const auto& c : cases) root->addChild(c.node);
    ui::UITestDriver driver;
    Outline shown(root);
    auto& delegate = shown.delegate;
    auto& outline = shown.outline;
    // The root itself takes no row and none of its children has children, so there is exactly one
    // row for each case.
    ASSERT_EQ(outline->numberOfRows(), 6);
    for (long row = 0; row < 6; ++row) {
        const auto& c = cases[row];
        SCOPED_TRACE(c.identifier);
        EXPECT_EQ(delegate->viewIdentiferAppropriateToItem(c.node.get()), c.identifier);
        auto* cell = dynamic_cast<CustomizeTreeCellView*>(outline->viewAt(row, 0));
        ASSERT_TRUE(cell);
        EXPECT_EQ(cell->identifier(), c.identifier);
        // The cell must carry the very node of its row, because its controls and texts work on
        // that object.
        EXPECT_EQ(cell->objectValue(), c.node);
    }
    // Heights came from one prototype per identifier, and they differ by kind.
    EXPECT_EQ(delegate->prototypeCount(), 6u);
    // Row 3 is the small cell and row 4 the one with extra info, so equal heights would mean that
    // one prototype had measured both.
    EXPECT_LT(outline->rectOfRow(3).size.height, outline->rectOfRow(4).size.height);
    outline->reloadData();
    // A reload measures with the prototypes already kept; a larger number would mean that they are
    // made anew each time.
    EXPECT_EQ(delegate->prototypeCount(), 6u);
}

TEST(CustomizeTreeViewDelegate, OnlyEnabledNodesAndOtherItemsMayBeSelected) {
    auto root = node("root", CustomizationNode::kTypeGroup);
    auto enabled = node("enabled", CustomizationNode::kTypeItem);
    auto disabled = node("disabled", CustomizationNode::kTypeItem);
    // The first node is left at its default, so the test also relies on nodes being enabled from
    // the start.
    disabled->enabled.set(false);
    root->addChild(enabled);
    root->addChild(disabled);
    ui::UITestDriver driver;
    Outline shown(root);
    auto& delegate = shown.delegate;
    auto& outline = shown.outline;
    EXPECT_TRUE(outline->clickRow(0));
    EXPECT_EQ(outline->selectedRow(), 0);
    outline->clickRow(1);
    // The refused click leaves the earlier selection in place; it does not clear it.
    EXPECT_EQ(outline->selectedRow(), 0);
    int other = 0;
    // The address of an int stands for an item that is no node of the tree. The delegate has to
    // allow it, and so must not treat an unknown pointer as a node.
    EXPECT_TRUE(delegate->shouldSelectItem(*outline, &other));
}

class ManagedMigrationRule : public ::testing::Test {
protected:
    void make(int users) {
        nodes.clear();
        root = node("Users", CustomizationNode::kTypeGroup);
        for (int i = 0; i < users; ++i) {
            auto user = userNode("user" + std::to_string(i + 1));
            user->addChild(node("Documents", CustomizationNode::kTypeItem));
            // The first user alone starts selected. This happens before the outline exists, so the
            // one-user rule is not yet watching and the starting state is exactly what is set
            // here.
            user->setUserSelected(i == 0);
            root->addChild(user);
            nodes.push_back(user);
        }
        shown = std::make_unique<Outline>(root, true);
        // The fixture holds the delegate a second time beside the outline, so both references must
        // be dropped before it is really gone.
        delegate = shown->delegate;
    }
    std::vector<bool> selection() const {
        std::vector<bool> out;
        for (const auto& n : nodes) out.push_back(n->userSelected());
        return out;
    }

    // Declared first, the driver and the log capture are destroyed last and are still there while
    // the outline and its delegate go away.
    ui::UITestDriver driver;
    platform::log::Capture capture;
    std::shared_ptr<CustomizationNode> root;
    std::vector<std::shared_ptr<CustomizationNode>> nodes;
    std::unique_ptr<Outline> shown;
    std::shared_ptr<TreeViewDelegate> delegate;
};

TEST_F(ManagedMigrationRule, ExactlyOneOfTwoUsersStaysSelected) {
    make(2);
    ASSERT_EQ(delegate->managedUserNodes().size(), 2u);
    EXPECT_EQ(selection(), (std::vector<bool>{true, false}));
    // Selecting user2 makes the delegate switch user1 off. That change must not in turn count as
    // the user having deselected user1, or the two would keep switching each other.
    nodes[1]->setUserSelected(true);
    EXPECT_EQ(selection(), (std::vector<bool>{false, true}));
    EXPECT_TRUE(capture.contains("CustomizeTree: Deselecting other user node: user1"));
    nodes[1]->setUserSelected(false);
    // With two users, leaving one out means taking the other: user1 comes back although nobody
    // pressed it.
    EXPECT_EQ(selection(), (std::vector<bool>{true, false}));
    EXPECT_TRUE(capture.contains("CustomizeTree: Selecting other user node to ensure at least one is selected: user1"));
    // A leaf switched on selects its user, and the rule follows.
    nodes[1]->children()[0]->setUserSelected(true);
    EXPECT_EQ(selection(), (std::vector<bool>{false, true}));
    // User1 was switched off as a whole, so its items are off too and nothing of it would be
    // transferred.
    EXPECT_FALSE(nodes[0]->children()[0]->userSelected());
}

TEST_F(ManagedMigrationRule, ASingleUserMayBeLeftUnselected) {
    make(1);
    // There is no other user to select in its place, so the rule lets the change stand.
    nodes[0]->setUserSelected(false);
    EXPECT_EQ(selection(), (std::vector<bool>{false}));
    // The delegate gone, the nodes change without it.
    make(2);
    // Resetting only this pointer would not be enough, since `shown` owns the delegate as well.
    delegate.reset();
    shown.reset();
    nodes[1]->setUserSelected(true);
    // Both users stay on: the nodes no longer report to the delegate, and changing them after its
    // end does no harm.
    EXPECT_EQ(selection(), (std::vector<bool>{true, true}));
}

// Each press is kept in order with its sender, so comparing whole lists also catches a press sent
// twice or to the wrong row.
class RecordingPage : public MigrationCustomizeActions {
public:
    void pressedEdit(const std::shared_ptr<CustomizationNode>& sender) override { edited.push_back(sender); }
    void pressedPasswordButton(const std::shared_ptr<IncomingUser>& sender) override { passwords.push_back(sender); }
    void pressedPromoteToAdminButton(const std::shared_ptr<IncomingUser>& sender) override { promoted.push_back(sender); }
    std::vector<std::shared_ptr<CustomizationNode>> edited;
    std::vector<std::shared_ptr<IncomingUser>> passwords;
    std::vector<std::shared_ptr<IncomingUser>> promoted;
};

TEST(CustomizeLists, QuickItemAndPasswordRowsSendTheirObjectAndCannotBeSelected) {
    SheetHost host;
    auto page = std::make_shared<RecordingPage>();
    auto quick = std::make_shared<MigrationCustomizeQuickItemTableDelegate>();
    quick->setController(page);
    auto edit = node("Applications", CustomizationNode::kTypeEditItem);
    auto music = node("Music", CustomizationNode::kTypeItem);
    // 20,000,000 bytes lie above the 10,485,760 from which the table shows sizes; a smaller item
    // would leave the "— 20 MB" checked below without its text.
    music->setLeafSize(20'000'000);
    // This order fixes the rows: Music is row 0 and Applications row 1.
    quick->setBackingData({music, edit});
    auto users = std::make_shared<MigrationCustomizePasswordCollectTableDelegate>();
    users->setController(page);
    auto ada = std::make_shared<IncomingUser>("ada", "Ada Lovelace", true, thisComputersAccounts());
    auto linus = std::make_shared<IncomingUser>("linus", "Linus Torvalds", false, thisComputersAccounts());
    // Ada is row 0 and linus row 1. She is already an administrator, yet her button is pressed
    // below: the list passes the press on and leaves the decision to the page.
    users->setBackingData({ada, linus});

    auto quickTable = std::make_shared<ui::TableView>();
    // The first table covers the heights 0 to 60 and the second 70 to 130, so they do not overlap.
    quickTable->frame.set({0, 0, 400, 60});
    quickTable->setDataSource(quick);
    quickTable->setDelegate(quick);
    auto userTable = std::make_shared<ui::TableView>();
    userTable->frame.set({0, 70, 400, 60});
    userTable->setDataSource(users);
    userTable->setDelegate(users);
    // The tables have to be in the shown window for the driver to find their buttons by name.
    host.window().contentView()->addSubview(quickTable);
    host.window().contentView()->addSubview(userTable);
    quickTable->reloadData();
    userTable->reloadData();

    EXPECT_EQ(quickTable->viewAt(0, 0)->accessibilityIdentifier(), "StandardCell");
    // The type kTypeEditItem alone sets this row apart from the one above and gives it the cell
    // with the Edit button.
    EXPECT_EQ(quickTable->viewAt(1, 0)->accessibilityIdentifier(), "EditCell");
    EXPECT_TRUE(host.harness.driver.exists("— 20 MB"));
    ASSERT_TRUE(host.harness.driver.press("Edit Applications"));
    // The button's name contains the user's full name, which is how the driver tells the same
    // button in two rows apart.
    ASSERT_TRUE(host.harness.driver.press("Set the password of Linus Torvalds"));
    ASSERT_TRUE(host.harness.driver.press("Make Ada Lovelace an administrator"));
    // Nodes and users are compared by pointer: the page must receive the object of the row itself,
    // not an equal copy.
    EXPECT_EQ(page->edited, (std::vector<std::shared_ptr<CustomizationNode>>{edit}));
    EXPECT_EQ(page->passwords, (std::vector<std::shared_ptr<IncomingUser>>{linus}));
    EXPECT_EQ(page->promoted, (std::vector<std::shared_ptr<IncomingUser>>{ada}));
    quickTable->clickRow(0);
    userTable->clickRow(1);
    // -1 means no selected row. The clicks come after the button presses, so neither kind of click
    // may leave a selection.
    EXPECT_EQ(quickTable->selectedRow(), -1);
    EXPECT_EQ(userTable->selectedRow(), -1);
}

}  // namespace
