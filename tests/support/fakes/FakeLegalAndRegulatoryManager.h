#pragma once
// Whether the regulatory panes are done: answers from the table (default
// true); "guessedRegionRequiresSafetyNotice" too (default false), and the
// mini notice is a plain view named "Safety Notice".

#include "flow/neighbours/LegalAndRegulatoryManagerProtocol.h"
#include "platform/ui/View.h"
#include "support/fakes/Fake.h"

namespace fakes {

class FakeLegalAndRegulatoryManager : public LegalAndRegulatoryManagerProtocol, public Fake {
public:
    void hasCompletedRequiredRegulatoryFlowsWithCompletionHandler(std::function<void(bool)> completion) override {
        const bool completed = answerOf("hasCompletedRequiredRegulatoryFlowsWithCompletionHandler", true);
        respond("hasCompletedRequiredRegulatoryFlowsWithCompletionHandler", [completion = std::move(completion), completed] { completion(completed); });
    }
    bool guessedRegionRequiresSafetyNotice() const override {
        return answerOf("guessedRegionRequiresSafetyNotice", false);
    }
    std::shared_ptr<platform::ui::View> getMiniView() override {
        record("getMiniView");
        auto view = std::make_shared<platform::ui::View>(platform::ui::Rect{0, 0, 400, 60});
        view->accessibilityIdentifier.set("Safety Notice");
        return view;
    }
};

}  // namespace fakes
