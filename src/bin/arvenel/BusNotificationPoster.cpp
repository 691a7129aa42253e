/*
 * Forwards both kinds of post unchanged to a notification centre held by reference, which must
 * outlive the poster.
 */
#include "BusNotificationPoster.h"

#include "platform/ipc/DistributedNotificationCenter.h"

void BusNotificationPoster::postNotification(const std::string& name) { center_.postNotification(name); }

void BusNotificationPoster::postStateNotification(const std::string& name, std::uint64_t state) {
    center_.postStateNotification(name, state);
}
