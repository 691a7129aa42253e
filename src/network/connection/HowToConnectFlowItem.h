#pragma once
// The flow item of the connection-choice pane (kind HowToConnect). With Wi-Fi
// hardware the Wi-Fi list is the network pane and this one runs only when the
// person asked for other options there; without it, this pane is the network
// pane. Next turns the choice into the networking manager's state: the wired
// pane, a join through the platform's Wi-Fi dialog, or going on without
// internet after one warning.

#include "network/connection/HowDoYouConnectController.h"
#include "network/connection/NetworkingBaseFlowItem.h"

#include <atomic>
#include <memory>
#include <mutex>

namespace network {

class HowToConnectFlowItem : public NetworkingBaseFlowItem {
public:
    using NetworkingBaseFlowItem::NetworkingBaseFlowItem;
    static HXFlowItemDescriptor descriptor();

    std::shared_ptr<PelwickViewController> viewController() override;
    std::shared_ptr<HowDoYouConnectController> connectViewController();
    void needsToRun(NeedsToRunReply reply) override;
    void flowItemCompleted(PelwickWindowControllerNavigationType navigationType, CompletionReply reply) override;

    HowDoYouConnectSelection connectionSelection() const { return connectionSelection_.load(); }

private:
    PelwickWindowControllerFlowCompletionAction completeNext();
    PelwickWindowControllerFlowCompletionAction joinWiFi();
    void showAlertOnMain(PelwickErrorAlertDictionary dictionary);

    std::atomic<HowDoYouConnectSelection> connectionSelection_{HowDoYouConnectSelection::NoInternet};
    std::mutex mutex_;
    std::shared_ptr<HowDoYouConnectController> viewController_;
};

}  // namespace network
