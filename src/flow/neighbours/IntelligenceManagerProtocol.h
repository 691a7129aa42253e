#pragma once
// On-device intelligence (opt-ins subsystem), made lazily on first use when an
// agent exists: the system's eligibility, the target user's opt-in status
// and the notification-summary offer, each asked once and then kept for the
// process (a successful set replaces the opt-in status).
//
// The operations with a completion return at once and call it once, off the
// main thread; callers that need the main thread move there themselves.

#include "platform/voice/NotificationSummaryOnboarding.h"

#include <functional>
#include <memory>

class IntelligenceManagerProtocol {
public:
    using SummaryViewModel = std::shared_ptr<platform::voice::SummaryOnboardingViewModel>;

    virtual ~IntelligenceManagerProtocol() = default;
    virtual void getEligibilityWithCompletionHandler(std::function<void(bool eligible)> completion) = 0;
    // Whether on-device models were ever available here; synchronous.
    virtual bool getWasEverAvailable() = 0;
    // The completion comes once the agent answered (or gave up), whatever the answer.
    virtual void setIntelligenceEnabledState(bool enabled, std::function<void()> completion) = 0;
    virtual void getIntelligenceOptInStatusWithCompletionHandler(std::function<void(bool optedIn)> completion) = 0;
    // The notification-summary offer's view model; nothing when it is not to be shown.
    virtual SummaryViewModel fetchSummarizationViewModel() = 0;
    virtual void setSummarizationWithState(bool enabled, const SummaryViewModel& viewModel) = 0;
};
