#pragma once
// The tour of new features, one of the last steps of the per-user run: it
// runs when the user gets the tour (or, on an internal build, an override
// package is named) and the showcase loads with at least one page. Leaving it
// forward, by Skip or by Cancel records the running system's version as the
// tour seen; Back clears that. Without a showcase manager (every run but the
// per-user run) the item cannot be made and the kind is passed over.

#include "flow/engine/HXFlowItem.h"
#include "flow/engine/HXFlowItemDescriptor.h"

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>

class HXPerUserState;
class NewFeaturesShowcaseContentProtocol;
class NewFeaturesViewController;

class NewFeaturesFlowItem : public HXFlowItem {
public:
    static HXFlowItemDescriptor descriptor();

    NewFeaturesFlowItem(HXPerUserState& perUserState, std::shared_ptr<NewFeaturesShowcaseContentProtocol> manager);

    std::shared_ptr<PelwickViewController> viewController() override;
    void needsToRun(NeedsToRunReply reply) override;
    void flowItemCompleted(PelwickWindowControllerNavigationType navigationType, CompletionReply reply) override;

private:
    // The internal-build debug value "NewFeaturesLocation" when it is a text;
    // worked out once.
    std::optional<std::filesystem::path> overrideLocation();

    std::mutex mutex_;
    HXPerUserState& perUserState_;
    std::shared_ptr<NewFeaturesShowcaseContentProtocol> manager_;
    std::optional<std::optional<std::filesystem::path>> overrideLocation_;
    std::shared_ptr<NewFeaturesViewController> viewController_;
};
