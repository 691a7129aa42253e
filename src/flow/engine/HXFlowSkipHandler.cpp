/*
 * Tests a descriptor against the current run and returns at the first rule that filters it out.
 * The order matters twice: it decides which reason is reported when several apply, and it spares
 * the later managers a question.
 */
#include "flow/engine/HXFlowSkipHandler.h"

#include "flow/neighbours/ExpressSetupManagerProtocol.h"
#include "flow/neighbours/MDMSkipKeyManagerProtocol.h"
#include "flow/state/SetupStateManager.h"

#include <algorithm>
#include <cassert>

namespace {

template <typename T>
bool contains(const std::vector<T>& list, T value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

}  // namespace

HXFlowSkipHandler::HXFlowSkipHandler(std::shared_ptr<SetupStateManager> setupStateManager,
                                     std::shared_ptr<MDMSkipKeyManagerProtocol> skipKeyManager,
                                     std::shared_ptr<ExpressSetupManagerProtocol> expressSetupManager)
    : setupStateManager_(std::move(setupStateManager)),
      skipKeyManager_(std::move(skipKeyManager)),
      expressSetupManager_(std::move(expressSetupManager)) {
    // Both are dereferenced without a test in skipReason; the express manager may be null and is
    // tested where it is used.
    assert(setupStateManager_);
    assert(skipKeyManager_);
}

FlowItemSkipReason HXFlowSkipHandler::skipReason(const HXFlowItemDescriptor& itemType) const {
    if (!contains(itemType.supportedPrimaryTypes, setupStateManager_->primaryDrummetType())) {
        return FlowItemSkipReason::drummetPrimaryType;
    }
    if (!contains(itemType.supportedSecondaryTypes, setupStateManager_->secondaryDrummetType())) {
        return FlowItemSkipReason::drummetSecondaryType;
    }
    // A kind without a skip key cannot be skipped by device management, and the manager is not
    // asked about it.
    if (itemType.skipKey && skipKeyManager_->shouldSkipPane(*itemType.skipKey)) {
        return FlowItemSkipReason::cloudConfig;
    }
    if (isCoveredByExpressSetup(itemType)) return FlowItemSkipReason::express;
    return FlowItemSkipReason::none;
}

bool HXFlowSkipHandler::isCoveredByExpressSetup(const HXFlowItemDescriptor& itemType) const {
    if (!expressSetupManager_) return false;
    if (!expressSetupManager_->usingExpressSetupValues()) return false;
    // Needed because all_of is true for an empty list: without this line, every kind with no
    // express features would count as covered. With two features, both must take their express
    // value.
    if (itemType.expressFeatures.empty()) return false;
    // In list order, stopping at the first feature that does not take its express value.
    return std::all_of(itemType.expressFeatures.begin(), itemType.expressFeatures.end(),
                       [&](ExpressSetupFeature f) { return expressSetupManager_->usingExpressValueForFeature(f); });
}
