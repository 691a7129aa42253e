#pragma once
// The base of the panes that deal with the cloud account (sign-in, password
// re-prompt, and later the data-protection and storage panes): on top of a
// host of another component's screen it gives the typed cloud-account state,
// the account header symbol, the one generic error that abandons cloud setup,
// a 60-second watchdog for panes that load web content, a link handler that
// swallows links, and the question whether the user's login password is
// empty. It keeps no account data of its own.
//
// Main thread, except userHasEmptyPassword's agent call, which never blocks
// it. The watchdog runs on the dispatch clock (manual in tests): a load
// reported before the countdown starts is counted and ends the next
// countdown at once; each countdown consumes one.

#include "app/panes/HXSecondPartyHostViewController.h"
#include "platform/dispatch/Clock.h"
#include "platform/ui/Image.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>

class CirrantManagerProtocol;
namespace platform {
class DelayedCall;
}
namespace platform::ui {
class Alert;
}

class CirrantViewControllerBase : public HXSecondPartyHostViewController {
public:
    static constexpr std::chrono::seconds kWebviewTimeout{60};

    explicit CirrantViewControllerBase(std::string nibName);
    ~CirrantViewControllerBase() override;

    // The run's cloud-account state (empty without one).
    std::shared_ptr<CirrantManagerProtocol> cirrantManager() const;
    // The cloud-account symbol in the accent colour, for the template's header.
    static platform::ui::Image corvaneAccountHeaderImage();

    // An alert sheet (OK) that, once answered, gives up cloud setup and moves on.
    void showGenericErrorAndAbortCirrantSetup();
    // A link of the pane's text was followed: logged and swallowed.
    virtual bool textViewClickedOnLink(const std::string& link);

    void beginWebviewTimeoutCountdown();
    void webviewLoaded();

    // Whether the target user's login password is empty, asked of the agent
    // off the main thread; `reply` runs on the main queue. NO without an
    // agent, when the agent cannot be reached, or when its bound passes.
    void userHasEmptyPassword(std::function<void(bool empty)> reply);

    bool webFlowDone() const { return webFlowDone_.load(); }
    void setWebFlowDone(bool done) { webFlowDone_.store(done); }
    bool callbackHandled() const { return callbackHandled_.load(); }
    void setCallbackHandled(bool handled) { callbackHandled_.store(handled); }

    // The generic error sheet while it is shown (tests read it).
    std::shared_ptr<platform::ui::Alert> genericErrorAlert() const { return genericError_; }
    // A short description of the pane for the log.
    std::string description() const;

protected:
    // What the sign-in panes share: the log line of letting helper
    // processes come forward; the sign-in state a new visit starts from
    // (not given up, nothing created, no commerce account); and the sheet
    // that confirms setting the account up later (Skip first, Don't Skip second).
    void setHelperProcessesAllowed(bool allowed);
    void resetAccumulatedSignInState();
    std::shared_ptr<platform::ui::Alert> makeSkipConfirmation() const;

    // Goes on to the next pane; a pane whose hosted component holds Continue
    // takes it back first.
    virtual void leavePane() { goToNextPane(); }
    // Callbacks that may come after the pane is gone check this first.
    std::weak_ptr<bool> alive() const { return alive_; }

private:
    void webviewTimedOut();

    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::atomic<bool> webFlowDone_{false};
    std::atomic<bool> callbackHandled_{false};
    // Loads reported and not yet consumed by a countdown.
    int loadedSignals_ = 0;
    std::shared_ptr<platform::DelayedCall> countdown_;
    std::shared_ptr<platform::ui::Alert> genericError_;
};
