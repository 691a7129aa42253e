/*
 * Checks a tree whose groups take their size and selection from the leaves beneath them, while
 * selecting a group passes the choice down to its leaves. The first test builds the tree and
 * changes it on one thread. The second adds leaves on another thread while the main thread walks
 * the list and sets the selection, then compares the totals after joining.
 */
#include "platform/migration/CustomizationNode.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using platform::migration::CustomizationNode;

namespace {

std::shared_ptr<CustomizationNode> leaf(std::int64_t bytes, bool selected) {
    auto node = std::make_shared<CustomizationNode>("item", CustomizationNode::kTypeSmallItem);
    // The fields are set directly because the node has no parent yet to be kept in step.
    node->size.set(bytes);
    node->userSelected.set(selected);
    return node;
}

}  // namespace

TEST(CustomizationNodeTest, SizesAndSelectionFollowTheLeavesUpTheTree) {
    auto root = std::make_shared<CustomizationNode>("Users", CustomizationNode::kTypeGroup);
    auto ada = std::make_shared<CustomizationNode>("Ada", CustomizationNode::kTypeGroup);
    root->addChild(ada);
    auto documents = leaf(100, true);
    auto pictures = leaf(CustomizationNode::kSizeCalculating, true);
    ada->addChild(documents);
    ada->addChild(pictures);
    // One leaf still being sized makes every group above it report the same, not a partial 100.
    EXPECT_EQ(root->size(), CustomizationNode::kSizeCalculating);

    pictures->setLeafSize(50);
    EXPECT_EQ(ada->size(), 150);
    EXPECT_EQ(root->size(), 150);

    documents->setUserSelected(false);
    // A group stays selected while one of its leaves is.
    EXPECT_TRUE(ada->userSelected());
    pictures->setUserSelected(false);
    EXPECT_FALSE(ada->userSelected());
    EXPECT_FALSE(root->userSelected());

    root->setUserSelected(true);
    EXPECT_TRUE(documents->userSelected());
    EXPECT_TRUE(pictures->userSelected());
}

// The framework adds a user's items on its own queue while the page walks the
// tree on the main thread: every walk sees a whole list, never one growing
// under it.
TEST(CustomizationNodeTest, ChildrenAddedOnAnotherQueueAreWalkedSafely) {
    constexpr int kItems = 3000;
    auto user = std::make_shared<CustomizationNode>("Ada", CustomizationNode::kTypeGroup);
    std::atomic<bool> done{false};
    std::thread sizing([&] {
        for (int i = 0; i < kItems; ++i) user->addChild(leaf(1, true));
        done = true;
    });
    std::size_t seen = 0;
    while (!done) {
        // Holding the list by value keeps this walk on one snapshot while the other thread adds
        // more.
        const auto children = user->children();
        EXPECT_GE(children.size(), seen);
        seen = children.size();
        for (const auto& child : children) ASSERT_TRUE(child);
        user->setUserSelected(true);
    }
    sizing.join();
    EXPECT_EQ(user->children().size(), static_cast<std::size_t>(kItems));
    EXPECT_FALSE(user->isLeaf());
    // Each leaf is one byte, so the sum equals the count and a lost update would show.
    EXPECT_EQ(user->size(), kItems);
}
