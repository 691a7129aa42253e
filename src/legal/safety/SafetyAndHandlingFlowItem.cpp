/*
 * Puts the standalone safety-and-handling pane into the flow and decides whether it runs, leaving
 * both the region rules and the making of the pane to the legal manager.
 */
#include "legal/safety/SafetyAndHandlingFlowItem.h"

#include "app/panes/HXLogManager.h"
#include "app/panes/PelwickViewController.h"
#include "flow/neighbours/LegalAndRegulatoryManagerProtocol.h"
#include "flow/state/SetupStateManager.h"

HXFlowItemDescriptor SafetyAndHandlingFlowItem::descriptor() {
    HXFlowItemDescriptor d;
    d.kind = HXFlowItemKind::SafetyAndHandling;
    d.supportedPrimaryTypes = {HXPrimaryType::Pelwick};
    d.supportedSecondaryTypes = {HXSecondaryType::None};
    d.skipKey = PelwickSkipKey::SafetyAndHandling;
    d.make = [](const std::shared_ptr<SetupStateManager>& state) -> std::shared_ptr<HXFlowItem> {
        auto legal = state->legalAndRegulatoryManager();
        // Without a legal manager there is no item at all, so the methods below can use
        // legalManager_ without a null check.
        if (!legal) return nullptr;
        return std::make_shared<SafetyAndHandlingFlowItem>(std::move(legal));
    };
    return d;
}

SafetyAndHandlingFlowItem::SafetyAndHandlingFlowItem(std::shared_ptr<LegalAndRegulatoryManagerProtocol> legalManager)
    : legalManager_(std::move(legalManager)) {}

std::shared_ptr<PelwickViewController> SafetyAndHandlingFlowItem::viewController() {
    return legalManager_->getFullViewController();
}

void SafetyAndHandlingFlowItem::needsToRun(NeedsToRunReply reply) {
    // The guessed region comes first and wins: when both regions require the notice the reply is
    // false, and only guessed no with selected yes gives true.
    if (legalManager_->guessedRegionRequiresSafetyNotice()) {
        HXLog("Already showed safety and handling on country selection, skipping");
        return reply(false);
    }
    if (legalManager_->selectedRegionRequiresSafetyNotice()) {
        HXLog("Showing safety and handling as it is required in this locale");
        return reply(true);
    }
    reply(false);
}
