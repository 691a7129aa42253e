#pragma once
// What the engine knows of a kind before any item exists: the item class's
// static answers and its constructor. The owner of the kind registers one
// descriptor with the HXFlowItemRegistry (in the composition root); a kind
// without a descriptor is passed over like a kind whose item cannot be built.

#include "flow/engine/ExpressSetupFeature.h"
#include "flow/engine/FlowItemSkipReason.h"
#include "flow/engine/HXFlowItem.h"
#include "flow/engine/HXFlowItemKind.h"
#include "flow/engine/HXPrimaryType.h"
#include "flow/engine/HXSecondaryType.h"
#include "flow/engine/PelwickSkipKey.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class SetupStateManager;

struct HXFlowItemDescriptor {
    // The item's constructor: takes the managers it needs from the state object
    // and gives nothing when one it needs is missing; it is asked again at the
    // next visit of the kind.
    using Constructor = std::function<std::shared_ptr<HXFlowItem>(const std::shared_ptr<SetupStateManager>&)>;
    // Work that must happen even when the pane is not shown (apply a default,
    // note an analytics value). Called during forward navigation for every
    // kind passed over; empty means the default, which does nothing.
    using SkippedNotice = std::function<void(FlowItemSkipReason, SetupStateManager&)>;

    HXFlowItemKind kind = HXFlowItemKind::FirstLoginOptimization;
    // An empty list filters the kind out of every run.
    std::vector<HXPrimaryType> supportedPrimaryTypes;
    std::vector<HXSecondaryType> supportedSecondaryTypes;
    std::optional<PelwickSkipKey> skipKey;
    std::vector<ExpressSetupFeature> expressFeatures;
    Constructor make;
    SkippedNotice flowItemSkipped;
};
