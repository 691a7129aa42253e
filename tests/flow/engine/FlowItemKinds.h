#pragma once
// Flow item kinds by case name, for tests that list a flow's panes.

#include "flow/engine/HXFlowItemKind.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

namespace flowtest {

// The kinds named, in order; a name that is no kind fails the test.
inline std::vector<HXFlowItemKind> kinds(std::initializer_list<const char*> names) {
    std::vector<HXFlowItemKind> result;
    for (const char* name : names) {
        auto kind = flowItemKindFromRawValue(name);
        EXPECT_TRUE(kind) << name;
        if (kind) result.push_back(*kind);
    }
    return result;
}

}  // namespace flowtest
