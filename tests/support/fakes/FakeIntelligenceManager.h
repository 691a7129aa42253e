#pragma once
// The spine only holds this manager; the fake has nothing to answer.

#include "flow/neighbours/IntelligenceManagerProtocol.h"
#include "support/fakes/Fake.h"

namespace fakes {

class FakeIntelligenceManager : public IntelligenceManagerProtocol, public Fake {};

}  // namespace fakes
