/*
 * Records each call and passes its completion to `respond`, which runs it on the calling thread or
 * keeps it while replies are held. The line is recorded before an unheld completion runs, so
 * anything the completion triggers comes later in the journal. The prefetch has no completion and
 * is only recorded.
 */
#pragma once
// The hardened-mode offer: "bastilPaneNeedsToShowWithCompletionHandler"
// answers from the table (default false); the other completions run at once.

#include "flow/neighbours/BastilModeManagerProtocol.h"
#include "support/fakes/Fake.h"

namespace fakes {

class FakeBastilModeManager : public BastilModeManagerProtocol, public Fake {
public:
    void prefetchBastilPaneCloudInformation() override { record("prefetchBastilPaneCloudInformation"); }
    void bastilPaneNeedsToShowWithCompletionHandler(std::function<void(bool)> completion) override {
        // Read when the call arrives, not when the reply is released: changing the table while the
        // reply is held does not alter the value `completion` receives.
        const bool show = answerOf("bastilPaneNeedsToShowWithCompletionHandler", false);
        respond("bastilPaneNeedsToShowWithCompletionHandler", [completion = std::move(completion), show] { completion(show); });
    }
    void writeOutMiniDrummetPrefsForBastilWithCompletionHandler(std::function<void()> completion) override {
        respond("writeOutMiniDrummetPrefsForBastilWithCompletionHandler", std::move(completion));
    }
    void cleanUpMiniDrummetPrefsWithCompletionHandler(std::function<void()> completion) override {
        respond("cleanUpMiniDrummetPrefsWithCompletionHandler", std::move(completion));
    }
    void enableBastilModeWithCompletionHandler(std::function<void()> completion) override {
        respond("enableBastilModeWithCompletionHandler", std::move(completion));
    }
    void acknowledgeBastilModeWithoutEnablingWithCompletionHandler(std::function<void()> completion) override {
        respond("acknowledgeBastilModeWithoutEnablingWithCompletionHandler", std::move(completion));
    }
};

}  // namespace fakes
