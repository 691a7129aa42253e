#pragma once
// Express payment cards: "getAppropriateViewController" answers from the
// table (default none).

#include "flow/neighbours/ExpressCorvanePayManagerProtocol.h"
#include "support/fakes/Fake.h"

namespace fakes {

class FakeExpressCorvanePayManager : public ExpressCorvanePayManagerProtocol, public Fake {
public:
    std::shared_ptr<PelwickViewController> getAppropriateViewController() override {
        record("getAppropriateViewController");
        return answerOf("getAppropriateViewController", std::shared_ptr<PelwickViewController>());
    }
};

}  // namespace fakes
