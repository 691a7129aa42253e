#pragma once
// Express payment cards: "getAppropriateViewController" and "usingExpress"
// answer from the table (default none, false).

#include "flow/neighbours/ExpressCorvanePayManagerProtocol.h"
#include "support/fakes/Fake.h"

namespace fakes {

class FakeExpressCorvanePayManager : public ExpressCorvanePayManagerProtocol, public Fake {
public:
    std::shared_ptr<PelwickViewController> getAppropriateViewController() override {
        record("getAppropriateViewController");
        return answerOf("getAppropriateViewController", std::shared_ptr<PelwickViewController>());
    }
    bool usingExpress() const override { return answerOf("usingExpress", false); }
    // "allExpressPurselPasses" answers from the table (default none).
    std::vector<ExpressPurselPass> allExpressPurselPasses() override {
        return answerOf("allExpressPurselPasses", std::vector<ExpressPurselPass>());
    }
};

}  // namespace fakes
