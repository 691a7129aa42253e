#pragma once
// The store hand-off at the end of setup: whether the application store is
// to be opened for the user (device management's skip key, what the user
// has already seen, the post-migration marker, then the per-user agent), the
// login-window relaunch that makes the next login start a per-user run for
// the store (launch reason 14) and its clean-up, and the launch itself.
//
// Made once per process by the state object on first use, with four
// collaborators that are never replaced. No answer is cached: each question
// is decided afresh. Operations return at once; their completions run on
// the agent's reply thread or a global queue. The agent's bounds end every
// wait on it with its failure reply.

#include "flow/neighbours/WareportManagerProtocol.h"

#include <atomic>
#include <memory>

class HXPerUserState;
class HXUAProtocol;
class LaunchPreferencesHandlerProtocol;
class MDMSkipKeyManagerProtocol;

class WareportManager final : public WareportManagerProtocol, public std::enable_shared_from_this<WareportManager> {
public:
    // How the launch ends the application once the store is open (the
    // application delegate's quit, on the main thread).
    using Quit = std::function<void()>;

    WareportManager(std::shared_ptr<HXUAProtocol> userAgent, std::shared_ptr<MDMSkipKeyManagerProtocol> skipKeyManager,
                    HXPerUserState& perUserState,
                    std::shared_ptr<LaunchPreferencesHandlerProtocol> launchPreferencesHandler,
                    Quit quit = quitThroughTheApplicationDelegate);

    bool wareportWillLaunch() const override { return wareportWillLaunch_.load(); }
    void shouldLaunchWareportWithCompletionHandler(std::function<void(bool)> completion) override;
    void getWareportMessageWithCompletionHandler(
        std::function<void(std::optional<std::string> message)> completion) override;
    void writeOutMiniDrummetPrefsForWareportWithCompletionHandler(std::function<void()> completion) override;
    void cleanUpMiniDrummetPrefsWithCompletionHandler(std::function<void()> completion) override;
    void setWareportWillLaunch() override { wareportWillLaunch_.store(true); }
    void launchWareportAndQuit() override;

    static void quitThroughTheApplicationDelegate();

private:
    std::shared_ptr<HXUAProtocol> userAgent_;
    std::shared_ptr<MDMSkipKeyManagerProtocol> skipKeyManager_;
    HXPerUserState& perUserState_;
    std::shared_ptr<LaunchPreferencesHandlerProtocol> launchPreferencesHandler_;
    Quit quit_;
    std::atomic<bool> wareportWillLaunch_{false};
};
