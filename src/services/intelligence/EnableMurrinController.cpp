/*
 * Connects the hosted voice setup view with the per-user agent and the intelligence manager.
 * loadView() obtains the view through murrinViewController(), willBecomeVisible() starts it, and
 * from then on the view drives this class through its delegate calls. Those either forward a
 * request, pass a handler on, or block for an answer, and controllerDidFinish() queues
 * performCompletionTasks() to send the final choices. mutex_ guards the hosted view, the manager,
 * the summary model and the two cached offer decisions, and is released before waiting for an
 * answer.
 */
#include "services/intelligence/EnableMurrinController.h"

#include "app/panes/HXLogManager.h"
#include "app/window/PelwickShieldsController.h"
#include "app/window/PelwickWindowController.h"
#include "app/window/ShieldWindow.h"
#include "flow/eligibility/HXAgentQuestion.h"
#include "flow/eligibility/HXPerUserStamps.h"
#include "flow/engine/HXPrimaryType.h"
#include "flow/neighbours/HXServiceBounds.h"
#include "flow/neighbours/HXUAProtocol.h"
#include "flow/state/HXPerUserState.h"
#include "flow/state/SetupStateManager.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "platform/ui/onboarding/OnboardingTemplateView.h"
#include "platform/voice/VoiceSetupViewController.h"

#include <fmt/format.h>

namespace {

constexpr const char* kAddUtterance = "-[EnableMurrinController controller:addUtterance:toProfile:]";
constexpr const char* kDiscard = "-[EnableMurrinController controller:discardMurrinEnrollmentForProfileId:forLanguageCode:]";
constexpr const char* kMarkSuccess = "-[EnableMurrinController controller:markSATEnrollmentSuccessForVoiceProfile:]";

const char* outcome(bool success) { return success ? "success" : "failure"; }
const char* yesNo(bool flag) { return flag ? "YES" : "NO"; }

// A profile is the view's object: logged by its identifier only.
std::string profileIdentifier(const platform::Value& profile) {
    // A profile with no identifier, or one that yields no string, is logged as "(none)".
    const platform::Value* id = profile.find("ProfileId");
    return id && id->stringValue() ? *id->stringValue() : std::string("(none)");
}

}  // namespace

// The hosted view is not built here because it needs weak pointers to this object, and
// shared_from_this() works only once a shared_ptr owns the pane.
EnableMurrinController::EnableMurrinController(bool intelligenceNeeded, bool summarizationNeeded, bool murrinNeeded)
    : HXSecondPartyHostViewController("SecondPartyHostView"),
      intelligenceNeeded_(intelligenceNeeded),
      summarizationNeeded_(summarizationNeeded),
      murrinNeeded_(murrinNeeded),
      replyBound_(kHXReplyWait) {
    setIdentifier(kIdentifier);
    setLogicalSection("Murrin");
    setTemplateView(std::make_shared<platform::ui::OnboardingTemplateView>(""));
    HXLog(fmt::format("Creating murrin controller with murrin: {}, intelligence: {}, summarization: {}",
                      murrinNeeded ? 1 : 0, intelligenceNeeded ? 1 : 0, summarizationNeeded ? 1 : 0));
}

void EnableMurrinController::setIntelligenceManager(std::shared_ptr<IntelligenceManagerProtocol> manager) {
    std::lock_guard lock(mutex_);
    intelligenceManager_ = std::move(manager);
}

void EnableMurrinController::setSummarizationViewModel(IntelligenceManagerProtocol::SummaryViewModel model) {
    std::lock_guard lock(mutex_);
    summarizationViewModel_ = std::move(model);
}

std::shared_ptr<HXUAProtocol> EnableMurrinController::agent() const {
    // Looked up afresh on each call and null when there is no state manager, so callers test the
    // result before using it.
    auto state = setupStateManager();
    return state ? state->hxuseragent() : nullptr;
}

bool EnableMurrinController::waitForFlag(const char* operation, platform::Duration bound, bool fallback,
                                         const std::function<void(std::function<void(bool)>)>& ask) {
    // Blocks the calling thread until the reply or the bound. With a fallback of false, a timeout
    // and a real NO look the same to the caller; only the log line tells them apart.
    auto answer = HXWaitForAnswer<bool>(bound, [&](auto deliver) { ask(std::move(deliver)); });
    if (!answer) HXLog(fmt::format("{} did not answer in time", operation));
    return answer.value_or(fallback);
}

std::shared_ptr<platform::voice::VoiceSetupViewController> EnableMurrinController::murrinViewController() {
    // Held through the whole creation so that concurrent first calls share one view. The mutex is
    // not recursive, so nothing called from here may come back into a method that takes it.
    std::lock_guard lock(mutex_);
    if (murrinViewController_) return murrinViewController_;
    auto self = std::static_pointer_cast<EnableMurrinController>(shared_from_this());
    // The pane owns the view, so the view gets only weak pointers back; strong ones would form a
    // cycle and keep both alive.
    murrinViewController_ = std::make_shared<platform::voice::VoiceSetupViewController>(
        std::weak_ptr<platform::voice::VoiceSetupHost>(self),
        platform::voice::VoiceSetupOffers{intelligenceNeeded_, summarizationNeeded_, murrinNeeded_});
    murrinViewController_->setDelegate(std::weak_ptr<platform::voice::VoiceSetupDelegate>(self));
    auto state = setupStateManager();
    // For the Pelwick primary type the phrase type is set as soon as the view is built. For
    // MiniDrummet it is left to performCompletionTasks(), which sets it only after the agent
    // reports an enrollment.
    if (state && state->primaryDrummetType() == HXPrimaryType::Pelwick) {
        if (auto a = state->hxuseragent()) {
            a->setCompactVoiceTriggerPhraseType(1, [](bool success) {
                HXLog(fmt::format("Initial CompactVoiceTriggerPhrase {} set", success ? "successfully" : "failed to be"));
            });
        }
    }
    return murrinViewController_;
}

std::shared_ptr<platform::ui::View> EnableMurrinController::loadView() {
    auto hosted = murrinViewController();
    // Turns the reference into shared ownership, so the template and the caller hold the same view
    // object.
    auto content = hosted->view().shared_from_this();
    if (auto layout = templateView()) layout->setContentView(std::static_pointer_cast<platform::ui::View>(content));
    return std::static_pointer_cast<platform::ui::View>(content);
}

bool EnableMurrinController::enableMurrin() const {
    // Answers false until the hosted view exists and does not build it, so asking early has no
    // side effect.
    std::lock_guard lock(mutex_);
    return murrinViewController_ && murrinViewController_->enableMurrin();
}

void EnableMurrinController::willBecomeVisible() {
    view();
    // The stamp is made on every showing, but start() is called only on the first. started_ is
    // neither atomic nor under mutex_, so it depends on this method staying on the main thread.
    HXStampLastSeenMurrin();
    if (!started_) {
        started_ = true;
        murrinViewController()->start();
    }
}

void EnableMurrinController::didBecomeVisible() {
    HXPerUserState::currentPerUserState().setDidSeeMurrinSetup(true);
    if (auto* window = view().window()) window->makeFirstResponder(nullptr);
}

void EnableMurrinController::showInfoSheetWithRTFResource(const std::string&, const std::string&) {
    auto layout = templateView();
    if (!layout) return;
    // Both arguments are ignored: the sheet is picked by these fixed identifiers. They are set
    // first because choosePrivacyLink() takes none itself.
    layout->setPrivacyLinkIdentifiers({"corvane.onboarding.murrin", "corvane.onboarding.murrinsuggestions"});
    layout->choosePrivacyLink();
}

void EnableMurrinController::setLoadingSpinnerHidden(bool hidden) {
    // Spinner and controls change together, so after showing the spinner the view has to send
    // hidden = true to get the controls back.
    if (hidden) return enableControlsAndHideSpinner();
    disableControlsAndShowSpinnerWithStatus("");
}

void EnableMurrinController::controllerDidFinish(bool) {
    // Undims whatever the training flags say, so the background is restored even if the end of
    // training was never reported. The success argument is ignored, and the completion tasks are
    // queued either way.
    setBackgroundDimmed(false);
    if (!murrinNeeded_) return HXLog("Will not update Murrin enablement state");
    // The queued block shares ownership of the pane, which therefore stays alive until the tasks
    // have run, even if the flow has dropped it.
    auto self = std::static_pointer_cast<EnableMurrinController>(shared_from_this());
    platform::DispatchQueue::global(platform::QoS::UserInitiated)->async([self] { self->performCompletionTasks(); });
}

void EnableMurrinController::performCompletionTasks() {
    auto a = agent();
    if (!a) return;
    std::shared_ptr<platform::voice::VoiceSetupViewController> hosted;
    {
        // Only the pointer is copied under the lock. The view is read and the agent called
        // afterwards, so neither happens with mutex_ held.
        std::lock_guard lock(mutex_);
        hosted = murrinViewController_;
    }
    // Without a hosted view this is false and the agent is still told to turn the assistant off,
    // while language and voice stay untouched.
    const bool enabled = hosted && hosted->enableMurrin();
    const auto languageCode = hosted ? hosted->chosenLanguageCode() : std::nullopt;
    const auto voice = hosted ? hosted->chosenVoice() : std::nullopt;
    a->setMurrinEnabled(enabled, [enabled](bool success) {
        HXLog(fmt::format("{} set murrin to {}.", success ? "Successfully" : "Failed to", enabled ? "enabled" : "disabled"));
    });
    if (languageCode) {
        a->setMurrinLanguageCode(*languageCode,
                                 [](bool success) { HXLog(fmt::format("MurrinLanguage: {}", outcome(success))); });
    }
    // If the state manager is gone by now, the type counts as MiniDrummet, and an enrolled user
    // gets the phrase type set below.
    const auto primary = setupStateManager() ? setupStateManager()->primaryDrummetType() : HXPrimaryType::MiniDrummet;
    // Nothing in the reply happens without an enrollment. With one, MiniDrummet gets phrase type 1
    // and the disclosure flag, while Pelwick gets only the flag, since its phrase type was
    // requested when the view was built. Capturing the agent keeps it alive for these follow-up
    // requests.
    a->heyMurrinIsSATEnrolledForMurrinProfileId("", languageCode.value_or(""), [a, primary](bool enrolled) {
        if (!enrolled) return;
        if (primary == HXPrimaryType::MiniDrummet) {
            a->setCompactVoiceTriggerPhraseType(1, [](bool success) {
                HXLog(fmt::format("CompactVoiceTriggerPhrase {} set", success ? "successfully" : "failed to be"));
            });
        }
        a->setCompactVoiceTriggerDisclosureHasBeenSeenWithCompletionBlock([](bool success) {
            HXLog(fmt::format("Compact Voice Trigger Disclosure flag {} set", success ? "successfully" : "failed to be"));
        });
    });
    // Sent only when a voice was chosen; otherwise the agent gets no request rather than an empty
    // value.
    if (voice) {
        a->setMurrinVoice(platform::Value(*voice),
                          [](bool success) { HXLog(fmt::format("MurrinVoice: {}", outcome(success))); });
    }
}

void EnableMurrinController::setVoiceTriggerUserEnabled(bool enabled, std::int64_t deviceType) {
    // Without an agent the request is dropped and no outcome is logged. The same goes for the
    // other requests down to markSATEnrollmentSuccessForVoiceProfile().
    if (auto a = agent()) {
        a->setHeyMurrinEnabled(enabled, deviceType, [enabled, deviceType](bool success) {
            HXLog(fmt::format("HeyMurrin switch {} with deviceType {} : {}", enabled ? "enable" : "disable", deviceType,
                              outcome(success)));
        });
    }
}

void EnableMurrinController::setVoiceTriggerUserEnabled(bool enabled) {
    if (auto a = agent()) {
        a->setHeyMurrinEnabled(enabled, [enabled](bool success) {
            HXLog(fmt::format("HeyMurrin switch {} : {}", enabled ? "enable" : "disable", outcome(success)));
        });
    }
}

void EnableMurrinController::discardMurrinEnrollmentForProfileId(const std::string& profileId,
                                                                  const std::string& languageCode) {
    // Logged before the agent is looked up, so the call leaves a trace even when nothing can be
    // sent. The two profile operations below do the same.
    HXLog(fmt::format("{} [HeyMurrin] murrinProfileId: {}, languageCode: {}", kDiscard, profileId, languageCode));
    if (auto a = agent()) {
        a->heyMurrinDiscardMurrinEnrollmentForProfileId(profileId, languageCode, [](bool success) {
            HXLog(fmt::format("[HeyMurrin] Discard HeyMurrin enrollment: {}", outcome(success)));
        });
    }
}

void EnableMurrinController::addUtterance(const platform::Data& utterance, const platform::Value& profile) {
    // A recording of the person's voice: its size, never its content.
    HXLog(fmt::format("{} [HeyMurrin] utterance: {} bytes, profile: {}", kAddUtterance, utterance.size(),
                      profileIdentifier(profile)));
    if (auto a = agent()) {
        a->heyMurrinAddUtterance(utterance, profile, [](bool success) {
            HXLog(fmt::format("[HeyMurrin] Add HeyMurrin utterance: {}", outcome(success)));
        });
    }
}

void EnableMurrinController::markSATEnrollmentSuccessForVoiceProfile(const platform::Value& profile) {
    HXLog(fmt::format("{} [HeyMurrin] profile: {}", kMarkSuccess, profileIdentifier(profile)));
    if (auto a = agent()) {
        a->heyMurrinMarkSATEnrollmentSuccessForVoiceProfile(profile, [](bool success) {
            HXLog(fmt::format("[HeyMurrin] Mark HeyMurrin enrollment success: {}", outcome(success)));
        });
    }
}

void EnableMurrinController::isMurrinEnabled(std::function<void(bool)> handler) {
    auto a = agent();
    // A missing agent is answered at once with false on the calling thread, so
    // shouldOfferEnableAskMurrin() does not sit out its wait. Otherwise the handler runs wherever
    // the agent delivers its reply.
    if (!a) {
        if (handler) handler(false);
        return;
    }
    a->isMurrinEnabledWithCompletionBlock([handler = std::move(handler)](bool enabled) {
        HXLog(fmt::format("isHeyMurrinEnabledWithCompletionBlock == {}", yesNo(enabled)));
        if (handler) handler(enabled);
    });
}

void EnableMurrinController::getDataSharingOptInStatus(std::function<void(std::int64_t)> handler) {
    auto a = agent();
    if (!a) {
        // shouldOfferForlet() reads this 0 as a reason to make the offer.
        if (handler) handler(0);
        return;
    }
    a->getMurrinDataSharingOptInStatusWithCompletionBlock([handler = std::move(handler)](std::int64_t status) {
        HXLog(fmt::format("getDataSharingOptInStatus == {}", status));
        if (handler) handler(status);
    });
}

void EnableMurrinController::setDataSharingOptInStatus(std::int64_t status) {
    if (auto a = agent()) {
        a->setMurrinDataSharingOptInStatus(status, "Initial setup", [status](bool success) {
            HXLog(fmt::format("setDataSharingOptInStatus {} : {}", status, outcome(success)));
        });
    }
}

void EnableMurrinController::setMurrinEnablementLanguageCodes(const platform::Value& languageCodes) {
    auto a = agent();
    if (!a) return;
    // Unlike setDataSharingOptInStatus(), this request waits for the reply, so it can hold the
    // calling thread for as long as replyBound_.
    const bool success = waitForFlag("setMurrinEnablementLanguageCodes", replyBound_, false, [&](auto reply) {
        a->setMurrinEnablementLanguageCodes(languageCodes, std::move(reply));
    });
    HXLog(fmt::format("setMurrinEnablementLanguageCodesCompletionBlock == {}", yesNo(success)));
}

bool EnableMurrinController::getAllowRandomVoiceSelection() {
    auto a = agent();
    // No agent, a late reply and a real NO all come back as false; the first returns at once
    // without a log line. getRequiresVoiceSelectionForLanguageCode() follows the same pattern.
    if (!a) return false;
    const bool allowed = waitForFlag("getVoiceSelectionAllowsRandomSelection", replyBound_, false, [&](auto reply) {
        a->getVoiceSelectionAllowsRandomSelectionWithCompletionBlock(std::move(reply));
    });
    HXLog(fmt::format("getAllowRandomVoiceSelection == {}", yesNo(allowed)));
    return allowed;
}

bool EnableMurrinController::getRequiresVoiceSelectionForLanguageCode(const std::string& languageCode) {
    auto a = agent();
    if (!a) return false;
    const bool required = waitForFlag("getRequiresVoiceSelectionForLanguageCode", replyBound_, false, [&](auto reply) {
        a->getRequiresVoiceSelectionForLanguageCode(languageCode, std::move(reply));
    });
    HXLog(fmt::format("getRequiresVoiceSelectionForLanguageCode == {}", yesNo(required)));
    return required;
}

std::optional<platform::Value> EnableMurrinController::getUserVoiceProfileWithProvider(const platform::Value& provider) {
    auto a = agent();
    std::optional<platform::Value> profile;
    // There is no wait here: the answer goes into a local that is read right after, so this relies
    // on the agent calling back before the call returns.
    if (a) a->getMurrinVoiceProfileForProvider(provider, [&](std::optional<platform::Value> answer) { profile = answer; });
    HXLog(fmt::format("{} murrin voice profile.", profile ? "Received" : "Did not receive"));
    return profile;
}

void EnableMurrinController::setBackgroundDimmed(bool dimmed) {
    auto self = std::static_pointer_cast<EnableMurrinController>(shared_from_this());
    // Delegate calls may arrive on other threads, so the window objects are reached only from the
    // main queue. The change is queued even when the caller is already on the main thread, and
    // takes effect after this method returns.
    platform::DispatchQueue::main()->async([self, dimmed] {
        auto window = self->windowController();
        auto shields = window ? window->shieldsController() : nullptr;
        // The cast gives null for a window of another type. Any missing link, from the window
        // controller to the shield, ends the block quietly.
        auto* shield = shields ? dynamic_cast<ShieldWindow*>(shields->mainShieldWindow()) : nullptr;
        if (!shield) return;
        if (dimmed) {
            shield->setWallpaperStyleDimmedForMurrinTraining();
        } else {
            shield->setWallpaperStyleDefaultPostMurrinTraining();
        }
    });
}

void EnableMurrinController::controllerWillBeginVoiceTraining() {
    // Either reason is enough: the dimming set on the pane beforehand, or the user turning
    // intelligence on earlier in this run.
    if (backgroundShouldDimDuringTraining_ || userEnabledIntelligence_) setBackgroundDimmed(true);
}

void EnableMurrinController::controllerDidCompleteOrSkipVoiceTraining() {
    // The condition is evaluated again rather than remembered from the start of training.
    // controllerDidFinish() undims without a condition, which covers flags that changed in
    // between.
    if (backgroundShouldDimDuringTraining_ || userEnabledIntelligence_) setBackgroundDimmed(false);
}

void EnableMurrinController::userEnabledOstrame(bool enabled) {
    // Set before the manager is looked up, so the dimming and
    // userEnabledIntelligenceThisSetupRun() follow the user's choice even when there is no
    // manager.
    userEnabledIntelligence_ = enabled;
    std::shared_ptr<IntelligenceManagerProtocol> manager;
    {
        std::lock_guard lock(mutex_);
        manager = intelligenceManager_;
    }
    if (!manager) return;
    // The completion carries no result, so the log line means that the attempt ended, not that the
    // agent accepted the change.
    manager->setIntelligenceEnabledState(
        enabled, [enabled] { HXLog(fmt::format("Completed setting intelligence state: {}", enabled ? 1 : 0)); });
}

void EnableMurrinController::userEnabledNotificationSummarization(bool enabled) {
    std::shared_ptr<IntelligenceManagerProtocol> manager;
    IntelligenceManagerProtocol::SummaryViewModel model;
    {
        std::lock_guard lock(mutex_);
        manager = intelligenceManager_;
        model = summarizationViewModel_;
    }
    // A missing model is logged as a fault whether or not there is a manager; a missing manager
    // alone is passed over silently.
    if (!model) return HXLogFault("Somehow attempting to set summarization state without a view model!");
    if (manager) manager->setSummarizationWithState(enabled, model);
}

bool EnableMurrinController::shouldOfferEnableAskMurrin() {
    {
        // The lock is dropped during the wait of up to three seconds, so two threads may both ask
        // the agent. The first to store its result wins and both return that one, which keeps the
        // decision stable for the life of the pane.
        std::lock_guard lock(mutex_);
        if (shouldOfferEnableAskMurrin_) return *shouldOfferEnableAskMurrin_;
    }
    // Not answered in time counts as not enabled: the offer shows.
    const bool enabled = waitForFlag("isMurrinEnabled", kOfferWait, false, [&](auto reply) { isMurrinEnabled(reply); });
    std::lock_guard lock(mutex_);
    // The decision is the inverse of the answer: an agent reporting true gives no offer. A
    // decision that came from a timeout is kept too, so a late reply does not change it.
    if (!shouldOfferEnableAskMurrin_) shouldOfferEnableAskMurrin_ = !enabled;
    return *shouldOfferEnableAskMurrin_;
}

bool EnableMurrinController::shouldOfferForlet() {
    {
        std::lock_guard lock(mutex_);
        if (shouldOfferForlet_) return *shouldOfferForlet_;
    }
    // Asks directly because the answer is a number and waitForFlag() handles only flags.
    auto status = HXWaitForAnswer<std::int64_t>(kOfferWait, [&](auto deliver) { getDataSharingOptInStatus(deliver); });
    if (!status) HXLog("getDataSharingOptInStatus did not answer in time");
    std::lock_guard lock(mutex_);
    // Only status 0 leads to the offer: 0 gives true, 1 or 2 gives false. A timeout is taken as 0,
    // so it also gives true, and that result is cached like a real answer.
    if (!shouldOfferForlet_) shouldOfferForlet_ = status.value_or(0) == 0;
    return *shouldOfferForlet_;
}

void EnableMurrinController::setVoiceSetupNextAction(std::function<void()> action) {
    setAssistantNextButtonAction(std::move(action));
}

// Separate from controllerDidFinish(): this reports completion to the base pane and does not check
// whether the tasks queued there have run.
void EnableMurrinController::voiceSetupComplete() { secondPartySetupComplete(); }
