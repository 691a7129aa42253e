#include "BusNotificationPoster.h"

#include "platform/ipc/DistributedNotificationCenter.h"

void BusNotificationPoster::postNotification(const std::string& name) { center_.postNotification(name); }
