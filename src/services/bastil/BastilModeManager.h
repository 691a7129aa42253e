#pragma once
// Every decision and action behind the hardened-security mode offer of the
// per-user run: whether the offer pane shows, turning the mode on or
// recording the decline through the per-user agent, the login-window
// relaunch preferences that bring the per-user run back at the offer
// (launch reason 15), and a prefetch of the mode's cloud-account state.
//
// Each operation runs as its own task on a global queue, never on the main
// thread, and calls its completion exactly once from there. Each wait on
// the agent is bounded (kHXReplyWait): a reply that does not come counts as
// the agent's failure answer (NO), with the line "<operation> did not
// answer in time", as an error is absorbed. The fields never change after
// construction, so operations may overlap.

#include "flow/neighbours/BastilModeManagerProtocol.h"
#include "platform/dispatch/Clock.h"

#include <memory>

class HXUAProtocol;
class LaunchPreferencesHandlerProtocol;

class BastilModeManager final : public BastilModeManagerProtocol,
                                public std::enable_shared_from_this<BastilModeManager> {
public:
    // Nothing without an agent. The internal-build test switch is on only
    // with the launch argument "-HXTestBastilMode" on a build with internal
    // content.
    static std::shared_ptr<BastilModeManager> make(std::shared_ptr<HXUAProtocol> userAgent,
                                                   std::shared_ptr<LaunchPreferencesHandlerProtocol> handler);

    BastilModeManager(std::shared_ptr<HXUAProtocol> userAgent, std::shared_ptr<LaunchPreferencesHandlerProtocol> handler,
                      bool debugBastil, platform::Duration replyBound);

    bool debugBastil() const { return debugBastil_; }

    void enableBastilModeWithCompletionHandler(std::function<void()> completion) override;
    void acknowledgeBastilModeWithoutEnablingWithCompletionHandler(std::function<void()> completion) override;
    void writeOutMiniDrummetPrefsForBastilWithCompletionHandler(std::function<void()> completion) override;
    void cleanUpMiniDrummetPrefsWithCompletionHandler(std::function<void()> completion) override;
    void bastilPaneNeedsToShowWithCompletionHandler(std::function<void(bool)> completion) override;
    void prefetchBastilPaneCloudInformation() override;

    // The decision itself, on the calling thread (blocks on the agent).
    bool bastilPaneNeedsToShow() const;

private:
    void runTask(std::function<void()> body, std::function<void()> completion) const;
    // The agent's flag, or NO when it did not answer within the bound.
    bool askFlag(const char* operation, void (HXUAProtocol::*ask)(std::function<void(bool)>)) const;
    void awaitDone(const char* operation, const std::function<void(std::function<void()>)>& start) const;

    const std::shared_ptr<HXUAProtocol> userAgent_;
    const std::shared_ptr<LaunchPreferencesHandlerProtocol> launchPreferencesHandler_;
    const bool debugBastil_;
    const platform::Duration replyBound_;
};
