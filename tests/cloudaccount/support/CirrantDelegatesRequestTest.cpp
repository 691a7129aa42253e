/*
 * Checks how a delegates request is put together: a base that asks for one delegate, a plug-in's
 * request merged over it, and identifier entries added to a store request. Each result is compared
 * as a whole dictionary, so an extra or lost key fails too.
 */
#include "cloudaccount/support/CirrantDelegatesRequest.h"

#include <gtest/gtest.h>

namespace {

using platform::Value;

TEST(CirrantDelegatesRequest, TheBaseAsksTheAccountDelegateOnly) {
    EXPECT_EQ(BaseDelegatesRequest(),
              Value::dictionary({{"delegates", Value::dictionary({{"corvane.omnira", Value::dictionary()}})}}));
}

TEST(CirrantDelegatesRequest, MergingAddsThePluginDelegatesAndReplacesOnesOfTheSameName) {
    // The plug-in repeats the base's delegate with {"v": 2}, which has to replace the empty
    // dictionary, and brings one new delegate.
    const Value plugin = Value::dictionary(
        {{"delegates", Value::dictionary({{"corvane.omnira", Value::dictionary({{"v", 2}})},
                                          {"corvane.wareport", Value::dictionary()}})}});
    EXPECT_EQ(MergedDelegatesRequest(plugin),
              Value::dictionary({{"delegates", Value::dictionary({{"corvane.omnira", Value::dictionary({{"v", 2}})},
                                                                  {"corvane.wareport", Value::dictionary()}})}}));
    EXPECT_EQ(MergedDelegatesRequest(Value()), BaseDelegatesRequest()) << "no plug-in request: the base";
}

TEST(CirrantDelegatesRequest, IdentifierEntriesGoUnderTheStoreDelegates) {
    EXPECT_EQ(DelegatesRequestStoreIdentifiers(),
              (std::set<std::string>{"corvane.wareport", "corvane.quillet", "corvane.melodra"}));
    // "x" lies outside the delegates and has to survive the addition, as does the delegate already
    // there.
    const Value store = Value::dictionary({{"delegates", Value::dictionary({{"corvane.quillet", 1}})}, {"x", 1}});
    EXPECT_EQ(DelegatesRequestForIdentifiers(store, Value::dictionary({{"corvane.melodra", "m"}})),
              Value::dictionary(
                  {{"delegates", Value::dictionary({{"corvane.quillet", 1}, {"corvane.melodra", "m"}})}, {"x", 1}}));
}

}  // namespace
