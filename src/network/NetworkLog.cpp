/*
 * Creates the subsystem's logger on first use and shares it afterwards.
 */
#include "network/NetworkLog.h"

namespace network {

const platform::log::Logger& networkLog() {
    static const platform::log::Logger logger("corvane.arvenel", "network");
    return logger;
}

}  // namespace network
