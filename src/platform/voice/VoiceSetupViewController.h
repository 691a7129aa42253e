#pragma once
// The voice-assistant setup view (a stand-in drawn with our toolkit). It
// shows, one screen at a time, the offers it is made with, and moves on with
// the window's Continue button (through its host):
//
//   1. "Assistant" (assistant offered, and the delegate offers turning it on):
//      the switch "VoiceAssistantSwitch", on at first. When the assistant is
//      already on the screen is left out and the assistant counts as on.
//   2. "Training" (assistant on): the voice-trigger training, one screen per
//      utterance ("VoiceTrainingStep"); the first calls
//      controllerWillBeginVoiceTraining, each Continue addUtterance, the last
//      markSATEnrollmentSuccessForVoiceProfile, setVoiceTriggerUserEnabled
//      with device type 1 and controllerDidCompleteOrSkipVoiceTraining.
//   3. "Voice" (assistant on): setMurrinEnablementLanguageCodes,
//      getAllowRandomVoiceSelection and getRequiresVoiceSelectionForLanguageCode
//      are asked off the main thread; the pop-up "VoicePicker" lists the voices
//      by name.
//   4. "DataSharing" (assistant on and shouldOfferForlet): the switch
//      "DataSharingSwitch", off at first; Continue sets status 1 or 2.
//   5. "Intelligence" (intelligence offered): "IntelligenceSwitch";
//      Continue calls userEnabledOstrame.
//   6. "Summaries" (summaries offered): "SummariesSwitch"; Continue calls
//      userEnabledNotificationSummarization.
//   Then controllerDidFinish and the host's voiceSetupComplete.
//
// The two offer decisions are asked off the main thread before the first
// screen. Every screen has the link "VoicePrivacyLink" (the privacy sheet).
// The facts come from the voice facts file (VoiceServiceFile): "Voices",
// "LanguageCode", "TrainingUtterances".
//
// Main thread, except where it says otherwise.

#include "platform/ui/ViewController.h"
#include "platform/voice/VoiceSetupDelegate.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform::ui {
class Button;
class PopUpButton;
class StackView;
class TextField;
}  // namespace platform::ui

namespace platform::voice {

struct VoiceSetupOffers {
    bool intelligence = false;
    bool summaries = false;
    bool assistant = false;
};

class VoiceSetupViewController : public ui::ViewController {
public:
    static constexpr const char* kAssistantSwitch = "VoiceAssistantSwitch";
    static constexpr const char* kTrainingStep = "VoiceTrainingStep";
    static constexpr const char* kVoicePicker = "VoicePicker";
    static constexpr const char* kDataSharingSwitch = "DataSharingSwitch";
    static constexpr const char* kIntelligenceSwitch = "IntelligenceSwitch";
    static constexpr const char* kSummariesSwitch = "SummariesSwitch";
    static constexpr const char* kPrivacyLink = "VoicePrivacyLink";
    static constexpr const char* kScreenTitle = "VoiceSetupTitle";

    VoiceSetupViewController(std::weak_ptr<VoiceSetupHost> host, VoiceSetupOffers offers);

    void setDelegate(std::weak_ptr<VoiceSetupDelegate> delegate) { delegate_ = std::move(delegate); }
    // Asks the offer decisions and shows the first screen.
    void start();

    // The person's answers so far.
    bool enableMurrin() const { return enableMurrin_; }
    std::optional<std::string> chosenLanguageCode() const { return languageCode_; }
    std::optional<std::string> chosenVoice() const { return voice_; }
    // The screen shown now ("" before start and after the end).
    const std::string& screen() const { return screen_; }

protected:
    std::shared_ptr<ui::View> loadView() override;

private:
    enum class Step { Assistant, Training, Voice, DataSharing, Intelligence, Summaries, Done };
    void decided(bool offerEnable, bool offerDataSharing);
    void show(Step step);
    void next();
    void finishStep();
    Step following(Step step) const;
    void showScreen(const std::string& name, const std::string& title, std::shared_ptr<ui::View> control);
    std::shared_ptr<ui::Button> makeSwitch(const char* identifier, const std::string& title, bool on);
    Value profile() const;
    std::shared_ptr<VoiceSetupDelegate> delegate() const { return delegate_.lock(); }
    std::weak_ptr<VoiceSetupViewController> weakSelf();

    std::weak_ptr<VoiceSetupHost> host_;
    std::weak_ptr<VoiceSetupDelegate> delegate_;
    const VoiceSetupOffers offers_;
    Step step_ = Step::Done;
    std::string screen_;
    bool offerEnable_ = true;
    bool offerDataSharing_ = true;
    bool enableMurrin_ = false;
    int trainingStep_ = 0;
    int trainingSteps_ = 3;
    std::vector<std::string> voices_;
    std::optional<std::string> languageCode_;
    std::optional<std::string> voice_;
    std::shared_ptr<ui::StackView> stack_;
    std::shared_ptr<ui::TextField> title_;
    std::shared_ptr<ui::View> control_;
};

}  // namespace platform::voice
