/*
 * Decides whether the new-features tour runs, supplies its pane and records the outcome. The
 * descriptor builds the item around the showcase manager that the setup state holds. needsToRun
 * checks the user and the override, points the provider at the override package if there is one,
 * and then has the manager load the pages that the pane, built on the same manager, can show. When
 * the pane is left, flowItemCompleted updates the per-user record before it replies.
 */
#include "legal/newfeatures/NewFeaturesFlowItem.h"

#include "app/panes/HXLogManager.h"
#include "flow/eligibility/HXNewFeaturesUpsell.h"
#include "flow/neighbours/NewFeaturesShowcaseManagerProtocol.h"
#include "flow/state/HXDebugValues.h"
#include "flow/state/HXPerUserState.h"
#include "flow/state/SetupStateManager.h"
#include "legal/newfeatures/NewFeaturesShowcaseContentProtocol.h"
#include "legal/newfeatures/NewFeaturesViewController.h"
#include "platform/showcase/ShowcaseProvider.h"

using Navigation = PelwickWindowControllerNavigationType;

HXFlowItemDescriptor NewFeaturesFlowItem::descriptor() {
    HXFlowItemDescriptor d;
    d.kind = HXFlowItemKind::NewFeatures;
    d.supportedPrimaryTypes = {HXPrimaryType::MiniDrummet};
    d.supportedSecondaryTypes = {HXSecondaryType::None, HXSecondaryType::FLO};
    d.skipKey = PelwickSkipKey::OSShowcase;
    d.make = [](const std::shared_ptr<SetupStateManager>& state) -> std::shared_ptr<HXFlowItem> {
        // The cast gives null both for an absent manager and for one that does not offer the
        // tour's content.
        auto content = std::dynamic_pointer_cast<NewFeaturesShowcaseContentProtocol>(state->showcaseManager());
        if (!content) return nullptr;
        return std::make_shared<NewFeaturesFlowItem>(HXPerUserState::currentPerUserState(), std::move(content));
    };
    return d;
}

// Only a reference to the per-user state is kept, so that state must outlive the item.
NewFeaturesFlowItem::NewFeaturesFlowItem(HXPerUserState& perUserState,
                                         std::shared_ptr<NewFeaturesShowcaseContentProtocol> manager)
    : perUserState_(perUserState), manager_(std::move(manager)) {}

std::optional<std::filesystem::path> NewFeaturesFlowItem::overrideLocation() {
    std::lock_guard lock(mutex_);
    // The outer optional tells whether the lookup was made, the inner one what it found. An absent
    // or non-text value is stored as an empty inner optional, so it is not looked up again.
    if (!overrideLocation_) {
        const auto value = HXDebugInitializationDictValueForKey("NewFeaturesLocation");
        const std::string* path = value ? value->stringValue() : nullptr;
        overrideLocation_ = path ? std::optional<std::filesystem::path>(*path) : std::nullopt;
    }
    return *overrideLocation_;
}

std::shared_ptr<PelwickViewController> NewFeaturesFlowItem::viewController() {
    std::lock_guard lock(mutex_);
    // Made on first request and kept, so repeated calls get the same pane.
    if (!viewController_) viewController_ = NewFeaturesViewController::create(manager_);
    return viewController_;
}

void NewFeaturesFlowItem::needsToRun(NeedsToRunReply reply) {
    const bool eligible = HXTargetUserGetsNewFeaturesUpsell(perUserState_, nullptr);
    const auto location = overrideLocation();
    // An override is enough by itself: it runs the tour even for a user who would not get it.
    if (!eligible && !location) return reply(false);
    if (location) {
        HXLog("Using override asset location");
        // Must come before loadContexts, which loads through this same provider.
        manager_->featuresProvider()->setOverrideAssetLocation(*location);
    }
    // The completion holds the manager and not the item, so it can still reply if the item has
    // gone by then.
    auto manager = manager_;
    manager_->loadContexts([manager, reply = std::move(reply)](std::optional<platform::Error> error) {
        if (error) {
            HXLogFault("Error loading new features contexts: " + HXSafeErrorString(error));
            return reply(false);
        }
        // A load can succeed and still bring no pages; the tour is then passed over rather than
        // shown empty.
        if (manager->contexts().empty()) {
            HXLogFault("No error from loading asset, but contexts is empty.");
            return reply(false);
        }
        reply(true);
    });
}

void NewFeaturesFlowItem::flowItemCompleted(Navigation navigationType, CompletionReply reply) {
    if (navigationType == Navigation::Back) {
        HXLog("Resetting new features pane seen value");
        perUserState_.setLastSeenNewFeaturesProductVersion(std::nullopt);
    } else {
        HXLog("Noting that new features pane was seen");
        perUserState_.setLastSeenNewFeaturesProductVersion(HXPerUserState::currentSystemProductVersion());
    }
    // Replying last means that whatever the reply sets off already finds the new record.
    reply(defaultFlowCompletionAction(navigationType));
}
