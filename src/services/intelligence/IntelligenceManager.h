#pragma once
// The per-user run's answers about on-device intelligence: the system's
// eligibility (asked of the agent from its cache when the internet is not
// reachable), the target user's opt-in status, and the notification-summary
// offer's view model; and turning intelligence on or off through the agent.
//
// Each answer is asked once and kept for the process, a NO or an answer that
// did not come in time included (the agent's failure answer is NO); only a
// successful set replaces the opt-in status. A declined summary offer is
// asked again each time. Each wait on the agent ends at `replyBound`, with
// the line "<operation> did not answer in time".
//
// The operations with a completion run on a global queue and call it from
// there, never on the main thread. The caches are under a lock.

#include "flow/neighbours/IntelligenceManagerProtocol.h"
#include "platform/dispatch/Clock.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

enum class HXPrimaryType : std::uint64_t;
class HXUAProtocol;

class IntelligenceManager final : public IntelligenceManagerProtocol,
                                  public std::enable_shared_from_this<IntelligenceManager> {
public:
    struct Services {
        std::function<bool()> internetIsReachable;
        std::shared_ptr<platform::voice::NotificationSummaryOnboarding> onboarding;
        // Whether on-device models were ever available here.
        std::function<bool()> modelsWereEverAvailable;
    };

    IntelligenceManager(std::shared_ptr<HXUAProtocol> userAgent, HXPrimaryType drummetType, Services services,
                        platform::Duration replyBound);

    void getEligibilityWithCompletionHandler(std::function<void(bool)> completion) override;
    bool getWasEverAvailable() override;
    void setIntelligenceEnabledState(bool enabled, std::function<void()> completion) override;
    void getIntelligenceOptInStatusWithCompletionHandler(std::function<void(bool)> completion) override;
    SummaryViewModel fetchSummarizationViewModel() override;
    void setSummarizationWithState(bool enabled, const SummaryViewModel& viewModel) override;

    // The bodies, on the calling thread (they block on the agent).
    bool eligibility();
    bool intelligenceOptInStatus();
    void setIntelligenceEnabled(bool enabled);

private:
    std::optional<bool> askAgent(const char* operation, const std::function<void(std::function<void(bool)>)>& ask);
    void run(std::function<void()> body);

    const std::shared_ptr<HXUAProtocol> userAgent_;
    const HXPrimaryType drummetType_;
    const Services services_;
    const platform::Duration replyBound_;
    std::mutex mutex_;
    std::optional<bool> eligible_;
    std::optional<bool> intelligenceIsCurrentlyEnabled_;
    SummaryViewModel summarizationViewModel_;
};
