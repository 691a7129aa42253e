#pragma once
// What the launch-completion and front-most tests share: a delegate that has
// gone through the application's launch (will/did finish launching) over the
// fake platform, with a flow whose first item never makes up its mind, so the
// run stays at its first pane search (instead of ending at once for want of
// flow items) while a test drives the run loop and the manual clock.

#include "DelegateTestSupport.h"
#include "flow/engine/HXFlowItemRegistry.h"
#include "support/fakes/FakeLaunchPreferencesHandler.h"
#include "support/fakes/FakeLegalAndRegulatoryManager.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// The reply of the first flow item's needsToRun, kept unanswered until the
// test closes it (the reply is then dropped unanswered, which ends the flow's
// hold on its item).
class PendingFirstItem {
public:
    void keep(std::function<void(bool)> reply);
    bool asked() const { return asked_.load(); }
    void close();

private:
    std::mutex mutex_;
    bool closed_ = false;
    std::function<void(bool)> reply_;
    std::atomic<bool> asked_{false};
};

// A registry with one kind, open to every run, whose item keeps its reply.
std::shared_ptr<const HXFlowItemRegistry> pendingRegistry(const std::shared_ptr<PendingFirstItem>& pending);

// The relaunch counter and login-window flag, recorded by operation name.
using FakeLaunchPreferences = fakes::FakeLaunchPreferencesHandler;
// The legal manager's answer whether the regulatory panes are done (default YES).
using FakeLegalManager = fakes::FakeLegalAndRegulatoryManager;

class LaunchTest : public DelegateTest {
protected:
    LaunchTest();
    ~LaunchTest() override;

    // The fake platform's Platform with the pending flow, the relaunch
    // preferences and the legal manager filled in.
    PelwickAppDelegate::Platform launchPlatform();
    // Makes the delegate (the initialiser) and finishes launching through the
    // application object. Nothing when the initialiser refused.
    std::shared_ptr<PelwickAppDelegate> launch();
    std::shared_ptr<PelwickAppDelegate> launch(PelwickAppDelegate::Platform platform);

    // The setup user's run with the daemon's answer.
    void asSetupUser(std::uint64_t primaryType, std::uint64_t secondaryType, std::uint32_t targetUID = 501);
    // An internal build, run by root with the debug launch arguments.
    void asDebugRun(std::vector<std::string> arguments);

    // Ends the run launched so far and starts from a fresh fake platform,
    // per-user record, relaunch preferences, legal manager and log: for a
    // table of runs in one test.
    void startOver();

    // Whether every text was logged, in this order.
    bool loggedInOrder(const std::vector<std::string>& texts) const;

    std::shared_ptr<PendingFirstItem> pending = std::make_shared<PendingFirstItem>();
    std::shared_ptr<FakeLaunchPreferences> launchPreferences = std::make_shared<FakeLaunchPreferences>();
    std::shared_ptr<FakeLegalManager> legal = std::make_shared<FakeLegalManager>();
    std::shared_ptr<PelwickAppDelegate> delegate;
};
