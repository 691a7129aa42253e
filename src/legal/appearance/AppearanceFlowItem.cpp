/*
 * Runs the appearance step around a pane that is made on first use. The descriptor's make function
 * collects the collaborators from the setup state; needsToRun then consults the per-user record,
 * and flowItemCompleted updates that record and decides where the flow goes. On Next the choice
 * may first go through applyChoice, which reads the pane's buttons on the main queue, hands the
 * result to the per-user agent and holds back the flow's reply until the agent has answered. The
 * pane is shared under a mutex, so the flow shows the same object whose buttons are read later.
 */
#include "legal/appearance/AppearanceFlowItem.h"

#include "app/panes/HXLogManager.h"
#include "flow/neighbours/ExpressSetupManagerProtocol.h"
#include "flow/neighbours/HXAnalyticsManagerProtocol.h"
#include "flow/neighbours/HXUAProtocol.h"
#include "flow/state/HXPerUserState.h"
#include "flow/state/SetupStateManager.h"
#include "legal/appearance/HXAppearanceViewController.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/ui/controls/Button.h"

#include <algorithm>
#include <cctype>

namespace {

using Action = PelwickWindowControllerFlowCompletionAction;
using Navigation = PelwickWindowControllerNavigationType;

// The express feature's analytics name.
constexpr const char* kAppearanceFeatureName = "Appearance";

std::string lowercased(std::string text) {
    // The unsigned char parameter matters: std::tolower is undefined for negative values, which a
    // plain char may hold for non-ASCII bytes.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

}  // namespace

HXFlowItemDescriptor AppearanceFlowItem::descriptor() {
    HXFlowItemDescriptor d;
    d.kind = HXFlowItemKind::Appearance;
    d.supportedPrimaryTypes = {HXPrimaryType::MiniDrummet};
    d.supportedSecondaryTypes = {HXSecondaryType::None, HXSecondaryType::FLO, HXSecondaryType::ResumePostUserSessionChange};
    d.skipKey = PelwickSkipKey::Appearance;
    d.expressFeatures = {ExpressSetupFeature::Appearance};
    // Returning null before anything is built keeps useragent_ non-null for items made here, and
    // applyChoice relies on that when it calls the agent unchecked.
    d.make = [](const std::shared_ptr<SetupStateManager>& state) -> std::shared_ptr<HXFlowItem> {
        auto agent = state->hxuseragent();
        if (!agent) return nullptr;
        return std::make_shared<AppearanceFlowItem>(HXPerUserState::currentPerUserState(), std::move(agent),
                                                    state->primaryDrummetType(), state->analyticsManager(),
                                                    state->expressSetupManager());
    };
    return d;
}

AppearanceFlowItem::AppearanceFlowItem(HXPerUserState& perUserState, std::shared_ptr<HXUAProtocol> useragent,
                                       HXPrimaryType drummetType,
                                       std::shared_ptr<HXAnalyticsManagerProtocol> analyticsManager,
                                       std::shared_ptr<ExpressSetupManagerProtocol> expressManager)
    : perUserState_(perUserState),
      useragent_(std::move(useragent)),
      drummetType_(drummetType),
      analyticsManager_(std::move(analyticsManager)),
      expressManager_(std::move(expressManager)) {}

// Making the pane under the lock means two callers cannot each create one. A second pane would
// have its own buttons, and applyChoice could then read a choice the person never made.
std::shared_ptr<HXAppearanceViewController> AppearanceFlowItem::appearanceViewController() {
    std::lock_guard lock(mutex_);
    if (!appearanceViewController_) appearanceViewController_ = std::make_shared<HXAppearanceViewController>();
    return appearanceViewController_;
}

std::shared_ptr<PelwickViewController> AppearanceFlowItem::viewController() { return appearanceViewController(); }

void AppearanceFlowItem::needsToRun(NeedsToRunReply reply) {
    if (perUserState_.didSeeAppearance()) {
        HXLog("Skipping appearance because it has already been seen");
        return reply(false);
    }
    reply(true);
}

// Next marks the pane as seen before replying, so needsToRun answers false from then on. Back
// clears the mark again, so the pane can be shown when the person comes forward once more.
// Alternate and Cancel go forward without touching the record.
void AppearanceFlowItem::flowItemCompleted(PelwickWindowControllerNavigationType navigationType, CompletionReply reply) {
    switch (navigationType) {
    case Navigation::Next:
        perUserState_.setDidSeeAppearance(true);
        if (drummetType_ != HXPrimaryType::Pelwick) return reply(Action::Forward);
        return applyChoice(std::move(reply));
    case Navigation::Back:
        perUserState_.setDidSeeAppearance(false);
        return reply(Action::Back);
    case Navigation::Alternate:
    case Navigation::Cancel:
        return reply(Action::Forward);
    }
    reply(defaultFlowCompletionAction(navigationType));
}

void AppearanceFlowItem::applyChoice(CompletionReply reply) {
    // Button states belong to the main thread, so the read is queued there and this method returns
    // before the reply is given. The reply is moved along into the completion.
    platform::DispatchQueue::main()->async([this, reply = std::move(reply)]() mutable {
        auto pane = appearanceViewController();
        const bool light = pane->lightButton().state() == platform::ui::ControlState::On;
        const bool dark = pane->darkButton().state() == platform::ui::ControlState::On;
        // With neither button on the choice is automatic. For example, light off and dark on gives
        // "dark", and the agent is then called with setAppearanceLight(false).
        const std::string choice = light ? "light" : dark ? "dark" : "auto";
        // The agent's success flag is ignored: the choice is reported and the flow goes forward
        // even when the agent could not apply it.
        auto done = [this, choice, reply = std::move(reply)](bool) {
            reportChoice(choice);
            reply(Action::Forward);
        };
        if (light || dark)
            useragent_->setAppearanceLight(light, std::move(done));
        else
            useragent_->setAppearanceAutoEnabledWithCompletionBlock(std::move(done));
    });
}

// Reports the choice, then compares it with the express setting if there is one. The express text
// is lowercased first because the choices are lower case: "Dark" against "dark" reports no
// difference, while "Light" against "dark" reports the pair "light", "dark".
void AppearanceFlowItem::reportChoice(const std::string& choice) {
    if (!analyticsManager_) return;
    analyticsManager_->optedInToFeatureWithDetails(platform::Value(choice), kAppearanceFeatureName);
    if (!expressManager_ || !expressManager_->expressSettingsHasFeature(ExpressSetupFeature::Appearance)) return;
    const auto express = expressManager_->appearanceModeAsString();
    if (!express) return;
    const std::string expressValue = lowercased(*express);
    if (expressValue != choice)
        analyticsManager_->settingDiffersForFeatureStrings(kAppearanceFeatureName, expressValue, choice);
}
