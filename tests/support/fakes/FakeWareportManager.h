/*
 * Answers the store hand-off protocol from a table the test fills, and records or responds to each
 * call by name instead of starting another program. The two questions with a result read the table
 * first and then hand the completion to respond; the two preference calls have no result to pass.
 * One key is shared state: setWareportWillLaunch writes the answer that wareportWillLaunch later
 * reads.
 */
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
        // Read before respond and captured by value, so the completion gets the answer as it stood
        // when the call was made.
        const bool launch = answerOf("shouldLaunchWareportWithCompletionHandler", false);
        respond("shouldLaunchWareportWithCompletionHandler", [completion = std::move(completion), launch] { completion(launch); });
    }
    void writeOutMiniDrummetPrefsForWareportWithCompletionHandler(std::function<void()> completion) override {
        respond("writeOutMiniDrummetPrefsForWareportWithCompletionHandler", std::move(completion));
    }
    void cleanUpMiniDrummetPrefsWithCompletionHandler(std::function<void()> completion) override {
        respond("cleanUpMiniDrummetPrefsWithCompletionHandler", std::move(completion));
    }
    // "getWareportMessage" (std::optional<std::string>, default nothing);
    // setWareportWillLaunch makes "wareportWillLaunch" true.
    void getWareportMessageWithCompletionHandler(std::function<void(std::optional<std::string>)> completion) override {
        // An empty optional means there is no message, which the completion can tell apart from an
        // empty text.
        auto message = answerOf("getWareportMessage", std::optional<std::string>());
        respond("getWareportMessage", [completion = std::move(completion), message] { completion(message); });
    }
    void setWareportWillLaunch() override {
        record("setWareportWillLaunch");
        // From here wareportWillLaunch answers true until the table entry is set again.
        answers.set("wareportWillLaunch", true);
    }
    // Only the call is noted; the process goes on running, so a test can check what follows.
    void launchWareportAndQuit() override { record("launchWareportAndQuit"); }
};

}  // namespace fakes
