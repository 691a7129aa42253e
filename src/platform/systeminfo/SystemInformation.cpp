/*
 * Counts and logs requests for the computer's window through one shared instance, and looks up the
 * model name, which needs no instance because it comes from MachineFacts.
 */
#include "platform/systeminfo/SystemInformation.h"

#include "platform/systeminfo/MachineFacts.h"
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

std::optional<std::string> SystemInformation::modelName() {
    auto name = MachineFacts::read().modelName;
    // An empty stored name counts as unknown, so a caller never gets an empty string.
    if (name && name->empty()) return std::nullopt;
    return name;
}

}  // namespace platform::systeminfo
