/*
 * Reads the current network name on a background queue and hands it to the caller's callback. One
 * read is queued at once and another for each reported change, and a result is dropped when the
 * watch has gone inactive. The returned subscription holds the watch, so it must be kept for as
 * long as names are wanted.
 */
#include "migration/progress/WirelessNetworkNameWatch.h"

#include "app/panes/HXLogManager.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/wifi/WiFiService.h"

#include <atomic>
#include <mutex>

namespace {

struct Watch : std::enable_shared_from_this<Watch> {
    std::shared_ptr<platform::wifi::WiFiService> service;
    std::function<void(std::string)> changed;
    std::atomic<bool> active{true};
    // Reads one after another, so an older name never follows a newer one.
    std::mutex reading;

    void read() {
        std::weak_ptr<Watch> weak = weak_from_this();
        platform::DispatchQueue::global(platform::QoS::Utility)->async([weak] {
            auto me = weak.lock();
            // Tested before the slow service calls to spare them, and again afterwards because the
            // subscription may end while they run.
            if (!me || !me->active) return;
            std::lock_guard lock(me->reading);
            std::string name;
            const auto interfaces = me->service->interfaceNames();
            if (!interfaces.empty())
                if (auto network = me->service->currentNetwork(interfaces.front())) name = network->ssidString;
            if (me->active) me->changed(std::move(name));
        });
    }
};

}  // namespace

platform::ui::Subscription WirelessNetworkNameWatch::watch(std::shared_ptr<platform::wifi::WiFiService> service,
                                                           std::function<void(std::string)> changed) {
    if (!service || !changed) return {};
    auto watch = std::make_shared<Watch>();
    watch->service = std::move(service);
    watch->changed = std::move(changed);
    std::weak_ptr<Watch> weak = watch;
    // A strong capture would let the handler keep alive the watch that owns the service. A failure
    // is only logged, and the first name is still read.
    if (auto error = watch->service->monitorSSIDChanges([weak](const std::string&) {
            if (auto me = weak.lock()) me->read();
        }))
        HXLog("Progress Pane: the Wi-Fi network's changes cannot be followed: " + error->description());
    watch->read();
    return platform::ui::Subscription([watch] {
        watch->active = false;
        watch->service->monitorSSIDChanges({});
    });
}
