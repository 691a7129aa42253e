#pragma once
// The standalone safety-and-handling step of the first-boot run: it runs when
// the chosen region requires the notice and the country pane did not already
// show the small one for the guessed region. A new pane at every activation.

#include "flow/engine/HXFlowItem.h"
#include "flow/engine/HXFlowItemDescriptor.h"

#include <memory>

class LegalAndRegulatoryManagerProtocol;

class SafetyAndHandlingFlowItem : public HXFlowItem {
public:
    static HXFlowItemDescriptor descriptor();

    explicit SafetyAndHandlingFlowItem(std::shared_ptr<LegalAndRegulatoryManagerProtocol> legalManager);

    std::shared_ptr<PelwickViewController> viewController() override;
    void needsToRun(NeedsToRunReply reply) override;

private:
    std::shared_ptr<LegalAndRegulatoryManagerProtocol> legalManager_;
};
