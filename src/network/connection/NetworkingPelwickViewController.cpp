/*
 * Gives networking panes their section name and shows settings errors in the window that holds the
 * pane. Without a window controller the alert is dropped silently.
 */
#include "network/connection/NetworkingPelwickViewController.h"

#include "app/window/PelwickWindowController.h"
#include "network/NetworkingManagerInterface.h"

namespace network {

NetworkingPelwickViewController::NetworkingPelwickViewController(std::string nibName,
                                                                 std::shared_ptr<NetworkingManagerInterface> manager)
    : PelwickViewController(std::move(nibName)), networkManager_(std::move(manager)) {
    setLogicalSection("Networking");
}

// Both outcomes yield a value, which displayApplySettingsErrorWithDictionary depends on when it
// dereferences the result; an override returning nullopt would break it.
std::optional<bool> NetworkingPelwickViewController::allowsApplySettingsErrorAlertToSkipPane() const {
    return !networkManager_->isNetworkConnectionRequired();
}

void NetworkingPelwickViewController::displayApplySettingsErrorWithDictionary(PelwickErrorAlertDictionary dictionary) {
    if (auto window = windowController())
        window->showErrorWithDictionary(std::move(dictionary), *allowsApplySettingsErrorAlertToSkipPane());
}

}  // namespace network
