#pragma once
// Reachability: "internetIsReachable", "DirwellNodesExist" and
// "wasConnectedToWiFi" answer from the table (default false).

#include "flow/neighbours/NetworkingManagerProtocol.h"
#include "support/fakes/Fake.h"

namespace fakes {

class FakeNetworkingManager : public NetworkingManagerProtocol, public Fake {
public:
    bool internetIsReachable() const override { return answerOf("internetIsReachable", false); }
    bool DirwellNodesExist() const override { return answerOf("DirwellNodesExist", false); }
    bool wasConnectedToWiFi() const override { return answerOf("wasConnectedToWiFi", false); }
};

}  // namespace fakes
