#pragma once
// What the voice-assistant setup view asks of the pane that hosts it: the
// target user's assistant settings, voice-trigger training, the voice and
// language, data sharing, on-device intelligence and notification summaries.
// The operations that answer a value block their calling thread; the view
// never calls them on the main thread. The others may be called on any
// thread and return at once.
//
// An utterance is a voice recording: a delegate never logs or stores its
// content.

#include "platform/foundation/Value.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace platform::voice {

class VoiceSetupDelegate {
public:
    virtual ~VoiceSetupDelegate() = default;

    virtual void showInfoSheetWithRTFResource(const std::string& resource, const std::string& bundle) = 0;
    virtual void setLoadingSpinnerHidden(bool hidden) = 0;
    virtual void controllerDidFinish(bool successfully) = 0;
    virtual void setVoiceTriggerUserEnabled(bool enabled, std::int64_t deviceType) = 0;
    virtual void setVoiceTriggerUserEnabled(bool enabled) = 0;
    virtual void discardMurrinEnrollmentForProfileId(const std::string& profileId,
                                                     const std::string& languageCode) = 0;
    virtual void addUtterance(const Data& utterance, const Value& profile) = 0;
    virtual void markSATEnrollmentSuccessForVoiceProfile(const Value& profile) = 0;
    virtual void isMurrinEnabled(std::function<void(bool)> handler) = 0;
    virtual void getDataSharingOptInStatus(std::function<void(std::int64_t)> handler) = 0;
    virtual void setDataSharingOptInStatus(std::int64_t status) = 0;
    // Block until the agent answered.
    virtual void setMurrinEnablementLanguageCodes(const Value& languageCodes) = 0;
    virtual bool getAllowRandomVoiceSelection() = 0;
    virtual bool getRequiresVoiceSelectionForLanguageCode(const std::string& languageCode) = 0;
    virtual std::optional<Value> getUserVoiceProfileWithProvider(const Value& provider) = 0;
    virtual void controllerWillBeginVoiceTraining() = 0;
    virtual void controllerDidCompleteOrSkipVoiceTraining() = 0;
    virtual void userEnabledOstrame(bool enabled) = 0;
    virtual void userEnabledNotificationSummarization(bool enabled) = 0;
    // Block (briefly) for the offer decisions.
    virtual bool shouldOfferEnableAskMurrin() = 0;
    virtual bool shouldOfferForlet() = 0;
};

// What the view needs of the window around it: the Continue button's
// action, and the end of its work (the host moves the flow on).
class VoiceSetupHost {
public:
    virtual ~VoiceSetupHost() = default;
    virtual void setVoiceSetupNextAction(std::function<void()> action) = 0;
    virtual void voiceSetupComplete() = 0;
};

}  // namespace platform::voice
