#pragma once
// The spine only holds this manager; the fake has nothing to answer.

#include "flow/neighbours/IncompatibleSoftwareManagerProtocol.h"
#include "support/fakes/Fake.h"

namespace fakes {

class FakeIncompatibleSoftwareManager : public IncompatibleSoftwareManagerProtocol, public Fake {};

}  // namespace fakes
