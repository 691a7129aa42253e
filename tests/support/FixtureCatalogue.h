#pragma once
// The static answers of every flow-item class, as the feature subsystems
// declare them, for walking the real catalogue in tests without the features.

#include "flow/engine/HXFlowItemDescriptor.h"

#include <vector>

namespace fixture {

struct StaticAnswers {
    HXFlowItemKind kind;
    std::vector<HXPrimaryType> primary;
    std::vector<HXSecondaryType> secondary;
    std::optional<PelwickSkipKey> skipKey;
    std::vector<ExpressSetupFeature> expressFeatures;
    bool ownSkippedNotice;  // the class has its own flowItemSkipped
};

// All 67 kinds in flow order.
const std::vector<StaticAnswers>& catalogue();

// A descriptor with the static answers of `row`; no constructor and no
// skipped notice (the caller adds its own).
HXFlowItemDescriptor descriptorOf(const StaticAnswers& row);

}  // namespace fixture
