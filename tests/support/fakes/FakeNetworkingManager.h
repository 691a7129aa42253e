#pragma once
// Reachability: "internetIsReachable" answers from the table (default false).

#include "flow/neighbours/NetworkingManagerProtocol.h"
#include "support/fakes/Fake.h"

namespace fakes {

class FakeNetworkingManager : public NetworkingManagerProtocol, public Fake {
public:
    bool internetIsReachable() const override { return answerOf("internetIsReachable", false); }
};

}  // namespace fakes
