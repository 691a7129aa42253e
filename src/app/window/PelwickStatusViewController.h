#pragma once
// The status bar of the main screen's shield window: the login window's bar
// with its items, plus the server-switch item of internal builds at the
// start of the trailing area. The switch item is never shown on a customer
// build, whoever asks. Main thread.

#include "platform/loginwindow/StatusBarController.h"

#include <memory>
#include <mutex>

class HXSAConnectionProtocol;
class PelwickStatusBarSwitchViewController;

class PelwickStatusViewController : public platform::loginwindow::StatusBarController {
public:
    // `connection` reaches the system-administration daemon for the switch
    // item; may be null.
    explicit PelwickStatusViewController(std::shared_ptr<HXSAConnectionProtocol> connection = nullptr);
    ~PelwickStatusViewController() override;

    // Made when the view loads.
    std::shared_ptr<PelwickStatusBarSwitchViewController> switchMenuViewController() const;
    void setSwitchMenuViewController(std::shared_ptr<PelwickStatusBarSwitchViewController> controller);

    // Shows or hides the switch item; showing it does nothing on a customer build.
    void setSwitchItemHidden(bool hidden);
    bool isSwitchItemHidden() const;

protected:
    void viewDidLoad() override;

private:
    const std::shared_ptr<HXSAConnectionProtocol> connection_;
    mutable std::mutex mutex_;
    std::shared_ptr<PelwickStatusBarSwitchViewController> switchMenuViewController_;
};
