/*
 * Gives a dispatch group a bounded wait through its empty notification.
 */
#include "flow/prelogin/PreloginTaskSupport.h"

#include "platform/dispatch/BoundedWait.h"
#include "platform/dispatch/Sync.h"

namespace prelogin {

bool waitForGroup(const std::shared_ptr<platform::DispatchGroup>& group, platform::Duration bound) {
    // Held by the notification too, which may fire after the bound has passed.
    auto emptied = platform::BoundedWait::make(bound);
    group->notify(platform::DispatchQueue::global(platform::QoS::UserInitiated), [emptied] { emptied->signal(); });
    return emptied->wait();
}

}  // namespace prelogin
