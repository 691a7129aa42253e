/*
 * Answers regulatory questions from the test's table and builds a fresh notice view or pane on
 * each request. The completion of the required-flows check goes through respond and can be held,
 * while the safety settings check answers within the call. The applied flag is the only state the
 * class keeps itself.
 */
#pragma once
// Whether the regulatory panes are done: answers from the table (default
// true); "guessedRegionRequiresSafetyNotice" too (default false), and the
// mini notice is a plain view named "Safety Notice".

#include "app/panes/PelwickViewController.h"
#include "flow/neighbours/LegalAndRegulatoryManagerProtocol.h"
#include "platform/ui/View.h"
#include "support/fakes/Fake.h"

#include <atomic>

namespace fakes {

class FakeLegalAndRegulatoryManager : public LegalAndRegulatoryManagerProtocol, public Fake {
public:
    void hasCompletedRequiredRegulatoryFlowsWithCompletionHandler(std::function<void(bool)> completion) override {
        // Read when the question is asked and captured by value, so changing the table while the
        // reply is held does not change that reply.
        const bool completed = answerOf("hasCompletedRequiredRegulatoryFlowsWithCompletionHandler", true);
        respond("hasCompletedRequiredRegulatoryFlowsWithCompletionHandler", [completion = std::move(completion), completed] { completion(completed); });
    }
    bool guessedRegionRequiresSafetyNotice() override { return answerOf("guessedRegionRequiresSafetyNotice", false); }
    bool selectedRegionRequiresSafetyNotice() override { return answerOf("selectedRegionRequiresSafetyNotice", false); }
    std::shared_ptr<platform::ui::View> getMiniView() override {
        record("getMiniView");
        // A new view is made for each call, so two callers never share one.
        auto view = std::make_shared<platform::ui::View>(platform::ui::Rect{0, 0, 400, 60});
        view->accessibilityIdentifier.set("Safety Notice");
        return view;
    }
    std::shared_ptr<PelwickViewController> getFullViewController() override {
        record("getFullViewController");
        auto pane = std::make_shared<PelwickViewController>();
        pane->setIdentifier("SafetyAndHandling");
        return pane;
    }
    void shouldPresentSafetySettingsFlowWithCompletionHandler(std::function<void(bool)> completion) override {
        // Called directly rather than through respond, so holding replies does not delay this
        // answer.
        completion(answerOf("shouldPresentSafetySettingsFlowWithCompletionHandler", false));
    }
    bool didApplySafetySettings() const override { return applied_.load(); }
    // Kept in the member, not in the table, so a table entry has no effect on
    // didApplySafetySettings.
    void setDidApplySafetySettings(bool applied) override { applied_ = applied; }
    bool isUserAdult() const override { return answerOf("isUserAdult", true); }

private:
    std::atomic<bool> applied_{false};
};

}  // namespace fakes
