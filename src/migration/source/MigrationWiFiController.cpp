/*
 * Tracks the current Wi-Fi names across two queues. A serial queue asks the service and stores the
 * answer under a mutex; a real change then sends a notification to the main queue, where observers
 * are kept and called. Observers are held weakly, so dropping the token from observe ends the
 * subscription.
 */
#include "migration/source/MigrationWiFiController.h"

#include "app/panes/HXLogManager.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/wifi/WiFiService.h"
#include "platform/wifi/WiFiServiceClient.h"

std::shared_ptr<MigrationWiFiController> MigrationWiFiController::make(std::shared_ptr<platform::wifi::WiFiService> service) {
    auto controller = std::make_shared<MigrationWiFiController>(Token{}, std::move(service));
    // Has to follow construction: weak_from_this yields nothing until a shared_ptr owns the
    // object.
    controller->start();
    return controller;
}

std::shared_ptr<MigrationWiFiController> MigrationWiFiController::shared() {
    static const std::shared_ptr<MigrationWiFiController> controller =
        make(std::make_shared<platform::wifi::WiFiServiceClient>());
    return controller;
}

MigrationWiFiController::MigrationWiFiController(Token, std::shared_ptr<platform::wifi::WiFiService> service)
    : service_(std::move(service)), queue_(platform::DispatchQueue::makeSerial("migration-wifi")) {}

void MigrationWiFiController::start() {
    // The only null check on the service; refresh relies on it, being reached only from the work
    // queued below.
    if (!service_) return;
    std::weak_ptr<MigrationWiFiController> weak = weak_from_this();
    // Every question to the service waits for it: asked on the controller's queue.
    queue_->async([weak] {
        auto self = weak.lock();
        if (!self) return;
        // The callback holds the controller weakly, as the controller itself owns the service, and
        // hops to the serial queue because refresh waits for answers.
        if (auto error = self->service_->monitorSSIDChanges([weak](const std::string&) {
                if (auto again = weak.lock())
                    again->queue_->async([weak] {
                        if (auto controller = weak.lock()) controller->refresh();
                    });
            }))
            HXLOGF_AT("-[MigrationWiFiController start]", "Unable to monitor for Wi-Fi SSID changes: {}",
                      error->description());
        // Read after monitoring is set up, so a change between the two steps is not missed.
        self->refresh();
    });
}

// Runs on the serial queue. Without an interface or a network both names stay empty, so leaving a
// network counts as a change too.
void MigrationWiFiController::refresh() {
    std::string name, bss;
    const auto interfaces = service_->interfaceNames();
    if (!interfaces.empty())
        if (auto network = service_->currentNetwork(interfaces.front())) {
            name = network->ssidString;
            bss = network->bssid;
        }
    {
        std::lock_guard lock(mutex_);
        if (name == networkName_ && bss == bssName_) return;
        networkName_ = std::move(name);
        bssName_ = std::move(bss);
    }
    platform::DispatchQueue::main()->async([weak = weak_from_this()] {
        if (auto self = weak.lock()) self->tellObservers();
    });
}

void MigrationWiFiController::tellObservers() {
    const std::string name = currentWirelessNetworkName();
    const std::string bss = currentWirelessBSSName();
    std::erase_if(observers_, [](const std::weak_ptr<Observer>& weak) { return weak.expired(); });
    // Iterates over a copy because an observer may call observe, whose push_back could invalidate
    // the iterators.
    auto observers = observers_;
    for (const auto& weak : observers)
        if (auto observer = weak.lock()) (*observer)(name, bss);
}

std::shared_ptr<void> MigrationWiFiController::observe(Observer observer) {
    auto held = std::make_shared<Observer>(std::move(observer));
    observers_.push_back(held);
    (*held)(currentWirelessNetworkName(), currentWirelessBSSName());
    return held;
}

std::string MigrationWiFiController::currentWirelessNetworkName() const {
    std::lock_guard lock(mutex_);
    return networkName_;
}

std::string MigrationWiFiController::currentWirelessBSSName() const {
    std::lock_guard lock(mutex_);
    return bssName_;
}
