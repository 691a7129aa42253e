/*
 * Decides whether the privacy notice runs by comparing the content version with the one stored in
 * the per-user record, both as decimal text. needsToRun reads the record and flowItemCompleted
 * writes it, and both take the version from bundleVersion, so the version recorded is the one that
 * would be compared. Version and pane are made on first use under one mutex and kept as long as
 * the item.
 */
#include "services/privacy/PrivacyFlowItem.h"

#include "app/panes/HXLogManager.h"
#include "flow/state/HXPerUserState.h"
#include "platform/ui/onboarding/OnboardingPrivacyContent.h"
#include "platform/ui/onboarding/OnboardingPrivacyPresenter.h"
#include "services/privacy/PrivacyController.h"

#include <string>

using Navigation = PelwickWindowControllerNavigationType;

HXFlowItemDescriptor PrivacyFlowItem::descriptor() {
    HXFlowItemDescriptor d;
    d.kind = HXFlowItemKind::Privacy;
    d.supportedPrimaryTypes = {HXPrimaryType::Pelwick, HXPrimaryType::MiniDrummet};
    d.supportedSecondaryTypes = {HXSecondaryType::None, HXSecondaryType::FLO};
    d.skipKey = PelwickSkipKey::Privacy;
    d.make = [](const std::shared_ptr<SetupStateManager>&) -> std::shared_ptr<HXFlowItem> {
        return std::make_shared<PrivacyFlowItem>(HXPerUserState::currentPerUserState());
    };
    return d;
}

// Missing content gives nothing instead of 0, which lets bundleVersion log the case before it
// falls back.
std::optional<std::uint64_t> PrivacyFlowItem::platformContentVersion() {
    const auto content = platform::ui::OnboardingPrivacyContent::contentWithIdentifier(
        platform::ui::OnboardingPrivacyPresenter::kPrivacyPaneIdentifier);
    if (!content) return std::nullopt;
    return content->contentVersion();
}

// The record is held by reference and must outlive the item.
PrivacyFlowItem::PrivacyFlowItem(HXPerUserState& perUserState, ContentVersionReader readVersion)
    : perUserState_(perUserState), readVersion_(std::move(readVersion)) {}

std::shared_ptr<PelwickViewController> PrivacyFlowItem::viewController() {
    std::lock_guard lock(mutex_);
    if (!viewController_) viewController_ = std::make_shared<PrivacyController>();
    return viewController_;
}

// The lock is held during the read, so threads arriving together cause one read. The reader must
// therefore not call back into this item's locking methods. A failed read is kept as 0 and not
// tried again.
std::uint64_t PrivacyFlowItem::bundleVersion() {
    std::lock_guard lock(mutex_);
    if (!bundleVersion_) {
        const auto read = readVersion_ ? readVersion_() : std::nullopt;
        if (!read) HXLog("No privacy content for the privacy pane, using content version 0");
        bundleVersion_ = read.value_or(0);
    }
    return *bundleVersion_;
}

void PrivacyFlowItem::needsToRun(NeedsToRunReply reply) {
    if (perUserState_.didSeePrivacy()) return reply(false);
    const std::string current = std::to_string(bundleVersion());
    const auto stored = perUserState_.lastPrivacyBundleVersion();
    // Any difference counts, not just a newer version: stored "3" against current "2" runs the
    // notice. With nothing stored even version 0 runs it, and once "0" is stored it matches.
    reply(!stored || *stored != current);
}

void PrivacyFlowItem::flowItemCompleted(PelwickWindowControllerNavigationType navigationType, CompletionReply reply) {
    // Navigation other than Next and Back leaves the record as it was. Writing comes before the
    // reply, so whatever the reply sets off sees the new values.
    if (navigationType == Navigation::Next) {
        perUserState_.setDidSeePrivacy(true);
        perUserState_.setLastPrivacyBundleVersion(std::to_string(bundleVersion()));
    } else if (navigationType == Navigation::Back) {
        perUserState_.setDidSeePrivacy(false);
        perUserState_.setLastPrivacyBundleVersion(std::nullopt);
    }
    reply(defaultFlowCompletionAction(navigationType));
}
