/*
 * Decides whether the person must be asked for a form of address, hands out the pane that asks,
 * and stores the answer. needsToRun tests the seen flag, then the stored inflection, then a form
 * sent by a nearby device, and last whether a choice is offered. flowItemCompleted clears the seen
 * flag on Back, and on Next reads the pane on the main queue before committing on the global one.
 * The mutex guards the lazily made pane, which viewController and the Next path both reach.
 */
#include "intl/termsofaddress/TermOfAddressFlowItem.h"

#include "app/panes/HXLogManager.h"
#include "flow/neighbours/HXAnalyticsManagerProtocol.h"
#include "flow/neighbours/LocalUserAccountManagerProtocol.h"
#include "flow/neighbours/ProximitySetupManagerProtocol.h"
#include "flow/state/HXPerUserState.h"
#include "flow/state/SetupStateManager.h"
#include "intl/termsofaddress/TermsOfAddressViewController.h"
#include "platform/dispatch/DispatchQueue.h"

using platform::locale::GrammaticalInflection;

TermOfAddressFlowItem::TermOfAddressFlowItem(Parts parts) : parts_(std::move(parts)) {}

HXFlowItemDescriptor TermOfAddressFlowItem::descriptor() {
    HXFlowItemDescriptor descriptor;
    descriptor.kind = HXFlowItemKind::TermOfAddress;
    descriptor.supportedPrimaryTypes = {HXPrimaryType::Pelwick, HXPrimaryType::MiniDrummet};
    descriptor.supportedSecondaryTypes = {HXSecondaryType::None};
    descriptor.skipKey = PelwickSkipKey::TermsOfAddress;
    descriptor.make = [](const std::shared_ptr<SetupStateManager>& state) -> std::shared_ptr<HXFlowItem> {
        return std::make_shared<TermOfAddressFlowItem>(Parts{
            HXPerUserState::currentPerUserState(), state->analyticsManager(), state->proximitySetupManager(),
            state->primaryDrummetType(), state->localUserAccountManager(),
            std::make_shared<platform::locale::InflectionService>()});
    };
    return descriptor;
}

std::shared_ptr<PelwickViewController> TermOfAddressFlowItem::viewController() {
    std::lock_guard lock(mutex_);
    // Made on first request and kept, so the pane read on Next is the one that was shown.
    if (!termOfAddressVC_) termOfAddressVC_ = TermsOfAddressViewController::make(parts_.inflections);
    return termOfAddressVC_;
}

void TermOfAddressFlowItem::needsToRun(NeedsToRunReply reply) {
    if (parts_.perUserState.didSeeTermsOfAddress()) {
        HXLog("User has already seen term of address");
        return reply(false);
    }
    if (!parts_.inflections->globalUserInflection().isIdentity()) {
        HXLog("User already has term of address set, skipping");
        return reply(false);
    }
    if (parts_.proximityManager) {
        if (auto sent = parts_.proximityManager->grammarInflection()) {
            // Checked like any input from another device: a malformed record
            // is ignored and the person is asked instead.
            if (auto inflection = GrammaticalInflection::fromValue(*sent)) {
                HXLog("Using term of address data from proximity session");
                // This path answers false without going through commit, so the flag, the global
                // inflection and the account record are written here.
                parts_.perUserState.setDidSeeTermsOfAddress(true);
                parts_.inflections->setGlobalUserInflection(*inflection);
                if (parts_.localAccountManager) parts_.localAccountManager->setUserChosenInflection(inflection->toValue());
                return reply(false);
            }
        }
    }
    const bool mayChoose = parts_.inflections->userMayChooseInflection();
    HXLog(std::string("Needs term of address setting: ") + (mayChoose ? "true" : "false"));
    reply(mayChoose);
}

void TermOfAddressFlowItem::flowItemCompleted(PelwickWindowControllerNavigationType navigationType,
                                              CompletionReply reply) {
    using Navigation = PelwickWindowControllerNavigationType;
    if (navigationType == Navigation::Back) {
        // Without this, a flag left from an earlier pass would make needsToRun answer false at its
        // first test.
        parts_.perUserState.setDidSeeTermsOfAddress(false);
        return reply(defaultFlowCompletionAction(navigationType));
    }
    if (navigationType != Navigation::Next) {
        // Leaving by anything but Back or Next stores identity and reports no opt-in, but commit
        // still sets the seen flag, so the question counts as asked.
        commit(GrammaticalInflection::identity(), false);
        return reply(defaultFlowCompletionAction(navigationType));
    }
    std::weak_ptr<TermOfAddressFlowItem> weak = weak_from_this();
    platform::DispatchQueue::main()->async([weak, navigationType, reply = std::move(reply)] {
        auto self = weak.lock();
        // With the item gone nothing can be committed, yet the caller still gets its reply.
        if (!self) return reply(defaultFlowCompletionAction(navigationType));
        GrammaticalInflection chosen;
        {
            std::lock_guard lock(self->mutex_);
            // The pane takes its own mutex inside this call, so the lock order is item first, pane
            // second. With no pane made, chosen stays default-constructed.
            if (self->termOfAddressVC_) chosen = self->termOfAddressVC_->validatedInflection();
        }
        // The strong self keeps the item alive until commit has finished, and the reply follows
        // the commit so that the next step finds the choice stored.
        platform::DispatchQueue::global()->async([self, chosen, navigationType, reply] {
            self->commit(chosen, true);
            reply(defaultFlowCompletionAction(navigationType));
        });
    });
}

void TermOfAddressFlowItem::commit(const GrammaticalInflection& inflection, bool optedIn) {
    parts_.inflections->setGlobalUserInflection(inflection);
    // Only the first-boot run creates an account that could carry the form.
    if (parts_.primaryDrummetType == HXPrimaryType::Pelwick && parts_.localAccountManager)
        parts_.localAccountManager->setUserChosenInflection(inflection.toValue());
    parts_.perUserState.setDidSeeTermsOfAddress(true);
    if (parts_.analyticsManager) parts_.analyticsManager->optedInToFeature(optedIn, kAnalyticsKey);
}
