// The failure reply with an enrollment status of 12 goes to the data-protection
// operations by name, not to whatever operation's reply begins with a number.

#include "daemons/HXUAInterface.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

using platform::ipc::WireType;

const std::vector<WireType> kStatusReply{WireType::Int64, WireType::Object, WireType::Object};

TEST(HXUAEnrollmentStatusListTest, EveryListedOperationExistsOnceAndRepliesAStatusFirst) {
    const auto& selectors = HXUAEnrollmentStatusSelectors();
    EXPECT_EQ(selectors.size(), 11u);
    EXPECT_EQ(std::set<std::string>(selectors.begin(), selectors.end()).size(), selectors.size()) << "no duplicates";
    for (const std::string& selector : selectors) {
        const HXUAOperation* operation = HXUAOperationForSelector(selector);
        ASSERT_NE(operation, nullptr) << selector;
        EXPECT_TRUE(operation->repliesEnrollmentStatus()) << selector;
        EXPECT_EQ(operation->member.reply, kStatusReply) << selector;
    }
}

TEST(HXUAEnrollmentStatusListTest, AnOperationOffTheListIsNoEnrollmentOperationWhateverItsReply) {
    const auto& selectors = HXUAEnrollmentStatusSelectors();
    const std::set<std::string> listed(selectors.begin(), selectors.end());
    for (const HXUAOperation& operation : HXUAOperations()) {
        if (listed.count(operation.member.selector)) continue;
        EXPECT_FALSE(operation.repliesEnrollmentStatus()) << operation.member.selector;
    }
    // An operation of the same reply shape that is not named gets the plain defaults.
    HXUAOperation lookalike;
    lookalike.member.selector = "someFutureOperation:";
    lookalike.member.reply = kStatusReply;
    EXPECT_FALSE(lookalike.repliesEnrollmentStatus());
}

}  // namespace
