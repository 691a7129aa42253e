/*
 * Yes-or-no answers come from the table and reach the caller through respond(), so a test that
 * holds replies can delay them. The summarization model instead is returned directly from a public
 * member, and handing a model to the setter records its name without replacing that member.
 */
#pragma once
// On-device intelligence: "getEligibility" and "getIntelligenceOptInStatus"
// answer from the table (default false); `viewModel` is what
// fetchSummarizationViewModel answers. Records "setIntelligenceEnabledState
// <flag>" and "setSummarizationWithState <flag> <model name>".

#include "flow/neighbours/IntelligenceManagerProtocol.h"
#include "support/fakes/Fake.h"

#include <mutex>

namespace fakes {

class FakeIntelligenceManager : public IntelligenceManagerProtocol, public Fake {
public:
    void getEligibilityWithCompletionHandler(std::function<void(bool)> completion) override {
        // Read before respond(), so a held reply delivers the answer as it stood at the time of
        // the call.
        const bool eligible = answerOf("getEligibility", false);
        respond("getEligibility", [completion = std::move(completion), eligible] { completion(eligible); });
    }
    bool getWasEverAvailable() override { return answerOf("getWasEverAvailable", false); }
    void setIntelligenceEnabledState(bool enabled, std::function<void()> completion) override {
        respond("setIntelligenceEnabledState " + flag(enabled), std::move(completion));
    }
    void getIntelligenceOptInStatusWithCompletionHandler(std::function<void(bool)> completion) override {
        const bool optedIn = answerOf("getIntelligenceOptInStatus", false);
        respond("getIntelligenceOptInStatus", [completion = std::move(completion), optedIn] { completion(optedIn); });
    }
    SummaryViewModel fetchSummarizationViewModel() override {
        record("fetchSummarizationViewModel");
        // Covers this read only; a test assigns viewModel without the lock, so assign it before
        // other threads can ask.
        std::lock_guard lock(mutex_);
        return viewModel;
    }
    void setSummarizationWithState(bool enabled, const SummaryViewModel& model) override {
        // A null model is recorded as "none".
        record("setSummarizationWithState " + flag(enabled) + " " + (model ? model->name() : std::string("none")));
    }

    SummaryViewModel viewModel;

private:
    std::mutex mutex_;
};

}  // namespace fakes
