#pragma once
// The application delegate as the flow engine and the state object see it:
// "additionalInfo" answers from the table (default null); the termination
// tasks are recorded and complete on a global queue, as the delegate's do
// (or when released, while replies are held). The first-login hand-over is
// recorded, and so is every change of the prevent-quitting flag
// ("setPreventQuitting 1"), which `preventQuitting()` answers, and of the
// helper processes' permission ("setHelperProcessesAllowed 1").

#include "flow/neighbours/PelwickAppDelegateProtocol.h"
#include "support/fakes/Fake.h"

#include <atomic>

namespace fakes {

class FakeAppDelegate : public PelwickAppDelegateProtocol, public Fake {
public:
    platform::Value additionalInfo() const override { return answerOf("additionalInfo", platform::Value()); }
    void performPreterminationTasksWithCompletion(std::function<void()> completion) override;
    void lockScreenIfNeeded() override { record("lockScreenIfNeeded"); }
    void doFirstLoginTransition(bool continuing) override {
        record(std::string("doFirstLoginTransition ") + (continuing ? "1" : "0"));
    }
    void setPreventQuitting(bool prevent) override {
        preventQuitting_ = prevent;
        record(std::string("setPreventQuitting ") + (prevent ? "1" : "0"));
    }
    bool preventQuitting() const { return preventQuitting_.load(); }
    void setHelperProcessesAllowed(bool allowed) override {
        record(std::string("setHelperProcessesAllowed ") + (allowed ? "1" : "0"));
    }

private:
    std::atomic<bool> preventQuitting_{false};
};

}  // namespace fakes
