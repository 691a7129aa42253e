#pragma once
// The voice-assistant pane: it hosts the voice-assistant setup view, which
// draws every screen of the offer and calls back into the pane for what
// touches the target user's settings. The pane turns those calls into
// requests to the per-user agent and the intelligence manager, dims the
// background during voice training, and, when the view is done, applies
// the assistant choices (off the main thread).
//
// Waits on the agent (the view's value questions, made off the main thread)
// end at the operation's bound with the agent's failure answer; the two
// offer decisions wait at most kOfferWait. Requests report only in the log.
// An utterance's content is never logged: only its size and the profile.
//
// Main thread, except the delegate operations, which run on the thread the
// view calls them on.

#include "app/panes/HXSecondPartyHostViewController.h"
#include "flow/neighbours/IntelligenceManagerProtocol.h"
#include "platform/dispatch/Clock.h"
#include "platform/voice/VoiceSetupDelegate.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>

class HXUAProtocol;
namespace platform::voice {
class VoiceSetupViewController;
}

class EnableMurrinController : public HXSecondPartyHostViewController,
                               public platform::voice::VoiceSetupDelegate,
                               public platform::voice::VoiceSetupHost {
public:
    static constexpr const char* kIdentifier = "EnableMurrin";
    static constexpr std::chrono::seconds kOfferWait{3};

    EnableMurrinController(bool intelligenceNeeded, bool summarizationNeeded, bool murrinNeeded);

    // Given by the flow item before the pane shows.
    void setIntelligenceManager(std::shared_ptr<IntelligenceManagerProtocol> manager);
    void setSummarizationViewModel(IntelligenceManagerProtocol::SummaryViewModel model);
    void setBackgroundShouldDimDuringTraining(bool dim) { backgroundShouldDimDuringTraining_ = dim; }
    // How long the agent questions wait (kHXReplyWait unless a test shortens it).
    void setReplyBound(platform::Duration bound) { replyBound_ = bound; }

    bool intelligenceNeeded() const { return intelligenceNeeded_; }
    bool summarizationNeeded() const { return summarizationNeeded_; }
    bool murrinNeeded() const { return murrinNeeded_; }
    bool userEnabledIntelligenceThisSetupRun() const { return userEnabledIntelligence_; }
    // The view's answer whether the assistant is to be on.
    bool enableMurrin() const;
    // The hosted view, built once.
    std::shared_ptr<platform::voice::VoiceSetupViewController> murrinViewController();

    void willBecomeVisible() override;
    void didBecomeVisible() override;

    // The view's calls.
    void showInfoSheetWithRTFResource(const std::string& resource, const std::string& bundle) override;
    void setLoadingSpinnerHidden(bool hidden) override;
    void controllerDidFinish(bool successfully) override;
    void setVoiceTriggerUserEnabled(bool enabled, std::int64_t deviceType) override;
    void setVoiceTriggerUserEnabled(bool enabled) override;
    void discardMurrinEnrollmentForProfileId(const std::string& profileId, const std::string& languageCode) override;
    void addUtterance(const platform::Data& utterance, const platform::Value& profile) override;
    void markSATEnrollmentSuccessForVoiceProfile(const platform::Value& profile) override;
    void isMurrinEnabled(std::function<void(bool)> handler) override;
    void getDataSharingOptInStatus(std::function<void(std::int64_t)> handler) override;
    void setDataSharingOptInStatus(std::int64_t status) override;
    void setMurrinEnablementLanguageCodes(const platform::Value& languageCodes) override;
    bool getAllowRandomVoiceSelection() override;
    bool getRequiresVoiceSelectionForLanguageCode(const std::string& languageCode) override;
    std::optional<platform::Value> getUserVoiceProfileWithProvider(const platform::Value& provider) override;
    void controllerWillBeginVoiceTraining() override;
    void controllerDidCompleteOrSkipVoiceTraining() override;
    void userEnabledOstrame(bool enabled) override;
    void userEnabledNotificationSummarization(bool enabled) override;
    bool shouldOfferEnableAskMurrin() override;
    bool shouldOfferForlet() override;

    // The host's side for the view.
    void setVoiceSetupNextAction(std::function<void()> action) override;
    void voiceSetupComplete() override;

    // The assistant choices applied when the view is done (blocks on the agent).
    void performCompletionTasks();

protected:
    std::shared_ptr<platform::ui::View> loadView() override;

private:
    std::shared_ptr<HXUAProtocol> agent() const;
    // The agent's flag within `bound`, or `fallback` with the line
    // "<operation> did not answer in time".
    bool waitForFlag(const char* operation, platform::Duration bound, bool fallback,
                     const std::function<void(std::function<void(bool)>)>& ask);
    void setBackgroundDimmed(bool dimmed);

    const bool intelligenceNeeded_;
    const bool summarizationNeeded_;
    const bool murrinNeeded_;
    std::atomic<bool> backgroundShouldDimDuringTraining_{false};
    std::atomic<bool> userEnabledIntelligence_{false};
    platform::Duration replyBound_;
    mutable std::mutex mutex_;
    std::shared_ptr<IntelligenceManagerProtocol> intelligenceManager_;
    IntelligenceManagerProtocol::SummaryViewModel summarizationViewModel_;
    std::shared_ptr<platform::voice::VoiceSetupViewController> murrinViewController_;
    std::optional<bool> shouldOfferEnableAskMurrin_;
    std::optional<bool> shouldOfferForlet_;
    bool started_ = false;
};
