// Whether the machine is bound to enough reachable network-directory nodes
// for the account panes to offer network accounts: the steps over scripted
// answers of the directory service, then the manager over the directory
// stand-in's file.

#include "NetworkSettingsFixture.h"

#include "platform/directoryservice/DirectorySearchNode.h"
#include "support/LogChecks.h"

#include <algorithm>

namespace network_test {
namespace {

using platform::directoryservice::DirectorySearchNode;
using Node = std::optional<DirectorySearchNode>;

// Checks when directory nodes suffice for network accounts, first over answers scripted in the
// test and then over a property list under the test root. In the scripted test a counter in a
// lambda picks the first or the second answer, and the manager is asked through both spellings of
// the question, which must agree. In the file test one path is absent, then well formed, then cut
// short, and a new manager is made for each state.
DirectorySearchNode node(std::vector<std::string> names, std::vector<std::string> unreachable = {}) {
    return DirectorySearchNode{std::move(names), std::move(unreachable)};
}

class DirwellNodesTest : public NetworkSettingsFixture {};

TEST_F(DirwellNodesTest, ThreeReachableNetworkNodesAreNeededOnTheSecondAnswer) {
    // Four sub-nodes, the local one included, so with none unreachable the logged count is 4.
    const std::vector<std::string> three = {"/Local/Default", "/LDAPv3/a.example", "/LDAPv3/b.example",
                                            "/Active Directory/CORP"};
    const struct Case {
        const char* what;
        Node first, second;
        bool exists;
        // How often the directory is asked: 1 means the first answer already settled the matter,
        // so the second is never fetched.
        int asks;
        const char* reachableLine;  // nullptr: not logged
    } cases[] = {
        {"no search node", std::nullopt, node(three), false, 1, nullptr},
        {"local nodes only", node({"/Local/Default", "/Local/Other"}), node(three), false, 1, nullptr},
        {"the second answer fails", node(three), std::nullopt, false, 2, nullptr},
        {"fewer than three sub-nodes", node(three), node({"/LDAPv3/a.example", "/LDAPv3/b.example"}), false, 2,
         nullptr},
        {"three reachable of four", node(three), node(three), true, 2, "NetworkingManager: Dirwell: reachableNodes 4"},
        {"one unreachable leaves three", node(three), node(three, {"/LDAPv3/b.example"}), true, 2,
         "NetworkingManager: Dirwell: reachableNodes 3"},
        {"two unreachable leave two", node(three), node(three, {"/LDAPv3/b.example", "/Local/Default"}), false, 2,
         "NetworkingManager: Dirwell: reachableNodes 2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The log outlives each case; without this a count line from an earlier row could satisfy
        // or spoil a later one.
        log.clear();
        int asks = 0;
        searchNodes = [&] { return ++asks == 1 ? c.first : c.second; };
        auto manager = makeManager();
        EXPECT_EQ(manager->dirwellNodesExist(), c.exists);
        EXPECT_EQ(asks, c.asks);
        // Starts the script over for the second spelling. Otherwise the row without a search node
        // would be served its second answer, four good nodes, where a missing node is meant.
        asks = 0;
        EXPECT_EQ(manager->DirwellNodesExist(), c.exists);  // what the account panes ask
        if (c.reachableLine) {
            EXPECT_TRUE(testing_support::logged(log, c.reachableLine));
        }
        // Matches the prefix only, so a row with a null line proves that no count was logged at
        // all, whatever its number.
        const auto texts = log.texts();
        const bool counted = std::any_of(texts.begin(), texts.end(), [](const std::string& text) {
            return text.rfind("NetworkingManager: Dirwell: reachableNodes", 0) == 0;
        });
        EXPECT_EQ(counted, c.reachableLine != nullptr);
    }
}

TEST_F(DirwellNodesTest, TheStandInListsTheSearchNodesFromItsFile) {
    const std::string path = "/var/lib/arvenel/services/directoryservice.plist";
    // No file: a machine bound to nothing.
    auto unbound = DirectorySearchNode::authenticationSearchNode();
    // A missing file still yields a node, holding just the local entry; it must not be confused
    // with no answer.
    ASSERT_TRUE(unbound);
    EXPECT_EQ(unbound->subnodeNames, std::vector<std::string>{"/Local/Default"});
    EXPECT_FALSE(makeManager()->dirwellNodesExist());
    EXPECT_TRUE(testing_support::logged(log, "NetworkingManager: Dirwell: search paths: (/Local/Default)"));

    // Five entries: an absent Reachable key counts as reachable, and the entry without a Name is
    // dropped from both lists, although it says it is unreachable.
    root.write(path, R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict><key>SearchNodes</key><array>
<dict><key>Name</key><string>/Local/Default</string></dict>
<dict><key>Name</key><string>/LDAPv3/a.example</string></dict>
<dict><key>Name</key><string>/LDAPv3/b.example</string><key>Reachable</key><false/></dict>
<dict><key>Reachable</key><false/></dict>
<dict><key>Name</key><string>/LDAPv3/c.example</string><key>Reachable</key><true/></dict>
</array></dict></plist>
)");
    auto bound = DirectorySearchNode::authenticationSearchNode();
    ASSERT_TRUE(bound);
    EXPECT_EQ(bound->subnodeNames, (std::vector<std::string>{"/Local/Default", "/LDAPv3/a.example",
                                                             "/LDAPv3/b.example", "/LDAPv3/c.example"}));
    EXPECT_EQ(bound->unreachableSubnodeNames, std::vector<std::string>{"/LDAPv3/b.example"});
    // Four names less one unreachable leaves three, just enough.
    EXPECT_TRUE(makeManager()->dirwellNodesExist());
    EXPECT_TRUE(testing_support::logged(log, "NetworkingManager: Dirwell: unreachableSubnodeNames (/LDAPv3/b.example)"));

    // A file that cannot be parsed gives no node at all, unlike a missing file, and the manager
    // then answers no.
    root.write(path, "<plist><dict><key>SearchNodes");
    EXPECT_FALSE(DirectorySearchNode::authenticationSearchNode());
    EXPECT_FALSE(makeManager()->dirwellNodesExist());
}

}  // namespace
}  // namespace network_test
