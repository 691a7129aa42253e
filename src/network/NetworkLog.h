#pragma once
// The log of the network subsystem.

#include "platform/log/Log.h"

namespace network {

const platform::log::Logger& networkLog();

}  // namespace network
