#include "platform/systeminfo/SystemInformation.h"

#include "platform/log/Log.h"

#include <fmt/format.h>

namespace platform::systeminfo {

SystemInformation& SystemInformation::shared() {
    static SystemInformation* service = new SystemInformation();  // never destroyed
    return *service;
}

void SystemInformation::showAboutThisComputer(std::int64_t kind) {
    static const log::Logger logger("corvane.systeminformation", "service");
    ++requests_;
    logger.write(log::Level::Default, fmt::format("Showing the about-this-computer window ({})", kind));
}

}  // namespace platform::systeminfo
