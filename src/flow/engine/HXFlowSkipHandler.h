#pragma once
// Decides, from a kind's static answers alone, whether the kind is filtered
// out of this run, in a fixed order: primary setup type, secondary setup
// type, the device-management skip key, express setup. The first rule that
// applies gives the reason; the managers of a later rule are not asked.
//
// It keeps no state that changes and no cache: the setup types are read from
// the state object at every call. The flow controller calls it from its
// background tasks, one navigation at a time; the managers it asks are
// responsible for their own thread safety.

#include "flow/engine/FlowItemSkipReason.h"
#include "flow/engine/HXFlowItemDescriptor.h"

#include <memory>

class ExpressSetupManagerProtocol;
class MDMSkipKeyManagerProtocol;
class SetupStateManager;

class HXFlowSkipHandler {
public:
    using FlowItemSkipReason = ::FlowItemSkipReason;

    // `skipKeyManager` must not be null (the state object gives a manager that
    // skips nothing when management has none); `expressSetupManager` may be.
    HXFlowSkipHandler(std::shared_ptr<SetupStateManager> setupStateManager,
                      std::shared_ptr<MDMSkipKeyManagerProtocol> skipKeyManager,
                      std::shared_ptr<ExpressSetupManagerProtocol> expressSetupManager);

    FlowItemSkipReason skipReason(const HXFlowItemDescriptor& itemType) const;
    bool isCoveredByExpressSetup(const HXFlowItemDescriptor& itemType) const;

    const std::shared_ptr<SetupStateManager>& setupStateManager() const { return setupStateManager_; }
    const std::shared_ptr<MDMSkipKeyManagerProtocol>& skipKeyManager() const { return skipKeyManager_; }
    const std::shared_ptr<ExpressSetupManagerProtocol>& expressSetupManager() const { return expressSetupManager_; }

private:
    const std::shared_ptr<SetupStateManager> setupStateManager_;
    const std::shared_ptr<MDMSkipKeyManagerProtocol> skipKeyManager_;
    const std::shared_ptr<ExpressSetupManagerProtocol> expressSetupManager_;
};
