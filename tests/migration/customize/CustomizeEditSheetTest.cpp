// The edit sheet over a user node of the stand-in's tree, on the setup
// window and through the test driver: OK keeps the changes, Cancel brings
// back exactly the selection of the opening, a leaf node edits itself.

#include "CustomizeFixture.h"

#include "migration/customize/MigrationCustomizeEditViewController.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

namespace {

using namespace customize_testing;
using Sheet = MigrationCustomizeEditViewController;
using platform::migration::CustomizationNode;

class EditSheetTest : public ::testing::Test {
protected:
    void SetUp() override {
        tree = source.loadTree();
        ASSERT_TRUE(tree);
        ada = tree->userNodes()[0];
        ASSERT_EQ(ada->children().size(), 2u);
        documents = ada->children()[0];
        cat = ada->children()[1];
        // At the opening: Documents off, the picture on.
        documents->setUserSelected(false);
    }
    void open(const std::shared_ptr<CustomizationNode>& node) {
        sheet->showForTreeNode(node, host.window());
        host.harness.driver.runUntilIdle();
    }
    bool shown() { return host.harness.driver.exists(Sheet::kOkButton); }

    SheetHost host;
    MigrationSource source{host.harness.root};
    std::shared_ptr<platform::migration::CustomizationTree> tree;
    std::shared_ptr<CustomizationNode> ada, documents, cat;
    std::shared_ptr<Sheet> sheet = std::make_shared<Sheet>();
};

TEST_F(EditSheetTest, OkKeepsTheChangesAndCancelBringsBackTheOpeningSelection) {
    open(ada);
    ASSERT_TRUE(shown());
    EXPECT_EQ(sheet->nodesWhichWereOff().size(), 1u);
    ASSERT_TRUE(host.harness.driver.press("Documents"));
    ASSERT_TRUE(host.harness.driver.press("cat.raw"));
    EXPECT_TRUE(documents->userSelected());
    EXPECT_FALSE(cat->userSelected());
    ASSERT_TRUE(host.harness.driver.press(Sheet::kCancelButton));
    EXPECT_FALSE(shown());
    EXPECT_FALSE(documents->userSelected());
    EXPECT_TRUE(cat->userSelected());
    EXPECT_TRUE(ada->userSelected());
    EXPECT_TRUE(sheet->nodesWhichWereOff().empty());
    EXPECT_FALSE(sheet->treeNode());

    open(ada);
    ASSERT_TRUE(host.harness.driver.press("Documents"));
    ASSERT_TRUE(host.harness.driver.press("cat.raw"));
    ASSERT_TRUE(host.harness.driver.press(Sheet::kOkButton));
    EXPECT_FALSE(shown());
    EXPECT_TRUE(documents->userSelected());
    EXPECT_FALSE(cat->userSelected());
}

TEST_F(EditSheetTest, CancelSwitchesOnALeafTheFrameworkSwitchedOffMeanwhile) {
    open(ada);
    // A change elsewhere made the framework switch every item of the user off.
    ada->setUserSelected(false);
    EXPECT_FALSE(cat->userSelected());
    ASSERT_TRUE(host.harness.driver.press(Sheet::kCancelButton));
    EXPECT_TRUE(cat->userSelected());
    EXPECT_FALSE(documents->userSelected());
}

TEST_F(EditSheetTest, ALeafNodeIsRecordedAndRestoredAsItsOwnItem) {
    open(documents);
    EXPECT_EQ(sheet->nodesWhichWereOff(), (std::set<std::shared_ptr<CustomizationNode>>{documents}));
    ASSERT_TRUE(host.harness.driver.press("Documents"));
    EXPECT_TRUE(documents->userSelected());
    ASSERT_TRUE(host.harness.driver.press(Sheet::kCancelButton));
    EXPECT_FALSE(documents->userSelected());
}

}  // namespace
