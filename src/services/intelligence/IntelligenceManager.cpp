/*
 * Answers questions about on-device intelligence by asking the agent and caching the replies, and
 * sends changes back to it. The completion-style operations go through run(), which moves the
 * blocking bodies to a global queue; the bodies ask through askAgent(). They release mutex_ while
 * waiting, so simultaneous first questions may each reach the agent, and the first stored answer
 * is kept.
 */
#include "services/intelligence/IntelligenceManager.h"

#include "app/panes/HXLogManager.h"
#include "flow/eligibility/HXAgentQuestion.h"
#include "flow/engine/HXPrimaryType.h"
#include "flow/neighbours/HXUAProtocol.h"
#include "platform/dispatch/DispatchQueue.h"

#include <fmt/format.h>

IntelligenceManager::IntelligenceManager(std::shared_ptr<HXUAProtocol> userAgent, HXPrimaryType drummetType,
                                         Services services, platform::Duration replyBound)
    : userAgent_(std::move(userAgent)),
      drummetType_(drummetType),
      services_(std::move(services)),
      replyBound_(replyBound) {
    (void)drummetType_;
}

std::optional<bool> IntelligenceManager::askAgent(const char* operation,
                                                  const std::function<void(std::function<void(bool)>)>& ask) {
    // No agent is a definite false, without a wait or a log line; an empty result means a timeout.
    // The callers turn both into false.
    if (!userAgent_) return false;
    auto answer = HXWaitForAnswer<bool>(replyBound_, [&](auto deliver) { ask(std::move(deliver)); });
    if (!answer) HXLog(fmt::format("{} did not answer in time", operation));
    return answer;
}

void IntelligenceManager::run(std::function<void()> body) {
    // The bodies passed in capture a bare this, so the queued block must own the manager until
    // they return. This requires the manager to be held by a shared_ptr.
    auto self = shared_from_this();
    platform::DispatchQueue::global()->async([self, body = std::move(body)] { body(); });
}

bool IntelligenceManager::eligibility() {
    {
        std::lock_guard lock(mutex_);
        if (eligible_) return *eligible_;
    }
    // A missing reachability function counts as unreachable, which makes the cache argument below
    // true.
    const bool reachable = services_.internetIsReachable && services_.internetIsReachable();
    const bool answer =
        askAgent("systemIsEligibleForIntelligenceUsingCache", [&](auto reply) {
            userAgent_->systemIsEligibleForIntelligenceUsingCache(!reachable, std::move(reply));
        }).value_or(false);
    std::lock_guard lock(mutex_);
    if (!eligible_) eligible_ = answer;
    return *eligible_;
}

bool IntelligenceManager::intelligenceOptInStatus() {
    {
        std::lock_guard lock(mutex_);
        if (intelligenceIsCurrentlyEnabled_) return *intelligenceIsCurrentlyEnabled_;
    }
    const bool answer = askAgent("fetchIntelligenceEnablementStatusWithCompletionBlock", [&](auto reply) {
                            userAgent_->fetchIntelligenceEnablementStatusWithCompletionBlock(std::move(reply));
                        }).value_or(false);
    std::lock_guard lock(mutex_);
    // Stored only if still empty, so a setIntelligenceEnabled() that succeeded during the wait is
    // not overwritten by the older answer.
    if (!intelligenceIsCurrentlyEnabled_) intelligenceIsCurrentlyEnabled_ = answer;
    return *intelligenceIsCurrentlyEnabled_;
}

void IntelligenceManager::setIntelligenceEnabled(bool enabled) {
    const bool succeeded = askAgent("setIntelligenceOptInState", [&](auto reply) {
                               userAgent_->setIntelligenceOptInState(enabled, std::move(reply));
                           }).value_or(false);
    // A timeout counts as failure. The cache keeps its earlier value or stays empty, in which case
    // the next status question goes to the agent.
    if (!succeeded) return;
    std::lock_guard lock(mutex_);
    intelligenceIsCurrentlyEnabled_ = enabled;
}

void IntelligenceManager::getEligibilityWithCompletionHandler(std::function<void(bool)> completion) {
    run([this, completion = std::move(completion)] {
        const bool answer = eligibility();
        if (completion) completion(answer);
    });
}

bool IntelligenceManager::getWasEverAvailable() {
    return services_.modelsWereEverAvailable && services_.modelsWereEverAvailable();
}

void IntelligenceManager::setIntelligenceEnabledState(bool enabled, std::function<void()> completion) {
    run([this, enabled, completion = std::move(completion)] {
        setIntelligenceEnabled(enabled);
        // Called after a failed or late set as well, so callers cannot take it as proof of
        // success.
        if (completion) completion();
    });
}

void IntelligenceManager::getIntelligenceOptInStatusWithCompletionHandler(std::function<void(bool)> completion) {
    run([this, completion = std::move(completion)] {
        const bool answer = intelligenceOptInStatus();
        if (completion) completion(answer);
    });
}

IntelligenceManager::SummaryViewModel IntelligenceManager::fetchSummarizationViewModel() {
    // Held across the onboarding calls, so simultaneous callers cannot build two models.
    std::lock_guard lock(mutex_);
    if (summarizationViewModel_) return summarizationViewModel_;
    if (!services_.onboarding || !services_.onboarding->shouldShowExperience(0, 0)) return nullptr;
    summarizationViewModel_ = services_.onboarding->viewModelForExperience(0);
    return summarizationViewModel_;
}

void IntelligenceManager::setSummarizationWithState(bool enabled, const SummaryViewModel& viewModel) {
    // A yes is saved as 1 and a no as 2; without a model nothing is saved.
    if (viewModel) viewModel->saveOutcome(enabled ? 1 : 2);
}
