#pragma once
// The base of the connection-choice and manual wired panes: a pane whose
// manager is the networking manager, and which shows the alert of a failed
// applySettings, letting the person move on only when no connection is
// required.

#include "app/panes/PelwickErrorAlertDictionary.h"
#include "app/panes/PelwickViewController.h"

#include <memory>

namespace network {

class NetworkingManagerInterface;

class NetworkingPelwickViewController : public PelwickViewController {
public:
    NetworkingPelwickViewController(std::string nibName, std::shared_ptr<NetworkingManagerInterface> manager);

    NetworkingManagerInterface& networkManager() const { return *networkManager_; }
    std::optional<bool> allowsApplySettingsErrorAlertToSkipPane() const override;
    // Main thread.
    void displayApplySettingsErrorWithDictionary(PelwickErrorAlertDictionary dictionary);

private:
    std::shared_ptr<NetworkingManagerInterface> networkManager_;
};

}  // namespace network
