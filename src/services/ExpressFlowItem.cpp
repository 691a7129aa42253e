/*
 * Runs the express step: it decides whether the pane shows, makes the pane on first use, and on
 * leaving it passes the person's choice to the managers. Leaving forward crosses two queues, since
 * the pane's feature names are read on the main queue while the values are applied on a global
 * one. The reply is sent last, so whatever follows it finds the choice already recorded and
 * applied.
 */
#include "services/ExpressFlowItem.h"

#include "app/panes/HXLogManager.h"
#include "flow/eligibility/HXDiskEncryptionOffer.h"
#include "flow/neighbours/ExpressSetupManagerProtocol.h"
#include "flow/neighbours/HXAnalyticsManagerProtocol.h"
#include "flow/neighbours/HXNeighbourDefaults.h"
#include "flow/neighbours/ServicesManagerProtocol.h"
#include "flow/state/SetupStateManager.h"
#include "platform/dispatch/DispatchQueue.h"
#include "services/ExpressSetupController.h"

#include <string>

namespace {

using Navigation = PelwickWindowControllerNavigationType;

// "A', 'B" as the list analytics records.
platform::Value featureList(const std::string& names) {
    // The separator is four characters long. For "A', 'B" the first find gives 1, so "A" is taken
    // and the next search starts at 5; the second finds nothing, and substr clamps its huge count
    // to the end, giving "B". Empty text returns an empty array here, because the loop would
    // otherwise add one empty name.
    platform::Value list = platform::Value::array();
    if (names.empty()) return list;
    std::size_t from = 0;
    for (;;) {
        const std::size_t at = names.find("', '", from);
        list.arrayValue()->push_back(platform::Value(names.substr(from, at - from)));
        if (at == std::string::npos) break;
        from = at + 4;
    }
    return list;
}

}  // namespace

HXFlowItemDescriptor ExpressFlowItem::descriptor() {
    HXFlowItemDescriptor d;
    d.kind = HXFlowItemKind::ExpressSetup;
    d.supportedPrimaryTypes = {HXPrimaryType::MiniDrummet};
    d.supportedSecondaryTypes = {HXSecondaryType::ResumePostUserSessionChange};
    d.make = [](const std::shared_ptr<SetupStateManager>& state) -> std::shared_ptr<HXFlowItem> {
        // The constructor dereferences the state and apply() the express manager without a check,
        // so both must exist before an item is made.
        if (!state || !state->expressSetupManager()) return nullptr;
        return std::make_shared<ExpressFlowItem>(state);
    };
    return d;
}

// The argument is moved into setupStateManager_ first, so the other initialisers read from the
// member. This relies on that member being declared before them.
ExpressFlowItem::ExpressFlowItem(std::shared_ptr<SetupStateManager> setupStateManager)
    : setupStateManager_(std::move(setupStateManager)),
      expressManager_(setupStateManager_->expressSetupManager()),
      servicesManager_(HXNeighbourDefaults::servicesManager(setupStateManager_->servicesManager())),
      analyticsManager_(setupStateManager_->analyticsManager()) {}

// The lock makes concurrent first calls share one pane, so the pane whose features are read on
// completion is the one viewController() handed out.
std::shared_ptr<ExpressSetupController> ExpressFlowItem::pane() {
    std::lock_guard lock(mutex_);
    if (!viewController_) viewController_ = std::make_shared<ExpressSetupController>(setupStateManager_);
    return viewController_;
}

std::shared_ptr<PelwickViewController> ExpressFlowItem::viewController() { return pane(); }

void ExpressFlowItem::needsToRun(NeedsToRunReply reply) {
    // Asked first so that the answer is kept before the show rule, which may
    // run on the agent connection's queue, asks it again.
    HXSystemEligibleForFDEByDefault(setupStateManager_->hxuseragent(),
                                    HXDiskEncryptionOfferServices::from(*setupStateManager_));
    reply(expressManager_->shouldShowExpressSetup());
}

void ExpressFlowItem::flowItemCompleted(PelwickWindowControllerNavigationType navigationType, CompletionReply reply) {
    // Back leaves before pane() is called, so it neither builds a pane nor applies a choice.
    if (navigationType == Navigation::Back) return reply(defaultFlowCompletionAction(navigationType));
    // The pane is read on the main thread; the values are applied off it.
    const bool accepted = navigationType == Navigation::Next;
    auto controller = pane();
    platform::DispatchQueue::main()->async([this, controller, accepted, navigationType, reply = std::move(reply)]() mutable {
        std::string featureNames = controller->enabledFeatureNamesAsString();
        platform::DispatchQueue::global(platform::QoS::UserInitiated)
            ->async([this, accepted, navigationType, featureNames = std::move(featureNames), reply = std::move(reply)] {
                apply(accepted, featureNames);
                reply(defaultFlowCompletionAction(navigationType));
            });
    });
}

void ExpressFlowItem::apply(bool accepted, const std::string& featureNames) {
    HXLog(accepted ? "Enabling express features" : "Continuing without enabling express features");
    if (analyticsManager_) analyticsManager_->noteFeaturesOfferedInExpressSetup(featureList(featureNames), accepted);
    expressManager_->configureFeaturesUsingExpressValues(accepted);
    servicesManager_->setUsingExpressSetupValues(accepted);
}
