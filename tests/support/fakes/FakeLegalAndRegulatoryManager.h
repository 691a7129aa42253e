#pragma once
// Whether the regulatory panes are done: answers from the table (default true).

#include "flow/neighbours/LegalAndRegulatoryManagerProtocol.h"
#include "support/fakes/Fake.h"

namespace fakes {

class FakeLegalAndRegulatoryManager : public LegalAndRegulatoryManagerProtocol, public Fake {
public:
    void hasCompletedRequiredRegulatoryFlowsWithCompletionHandler(std::function<void(bool)> completion) override {
        const bool completed = answerOf("hasCompletedRequiredRegulatoryFlowsWithCompletionHandler", true);
        respond("hasCompletedRequiredRegulatoryFlowsWithCompletionHandler", [completion = std::move(completion), completed] { completion(completed); });
    }
};

}  // namespace fakes
