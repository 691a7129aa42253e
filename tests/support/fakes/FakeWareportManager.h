#pragma once
// The store hand-off: "wareportWillLaunch" and
// "shouldLaunchWareportWithCompletionHandler" answer from the table
// (default false); the preference completions run at once.

#include "flow/neighbours/WareportManagerProtocol.h"
#include "support/fakes/Fake.h"

namespace fakes {

class FakeWareportManager : public WareportManagerProtocol, public Fake {
public:
    bool wareportWillLaunch() const override { return answerOf("wareportWillLaunch", false); }
    void shouldLaunchWareportWithCompletionHandler(std::function<void(bool)> completion) override {
        const bool launch = answerOf("shouldLaunchWareportWithCompletionHandler", false);
        respond("shouldLaunchWareportWithCompletionHandler", [completion = std::move(completion), launch] { completion(launch); });
    }
    void writeOutMiniDrummetPrefsForWareportWithCompletionHandler(std::function<void()> completion) override {
        respond("writeOutMiniDrummetPrefsForWareportWithCompletionHandler", std::move(completion));
    }
    void cleanUpMiniDrummetPrefsWithCompletionHandler(std::function<void()> completion) override {
        respond("cleanUpMiniDrummetPrefsWithCompletionHandler", std::move(completion));
    }
};

}  // namespace fakes
