#include "platform/systeminfo/SystemInformation.h"

#include "platform/fs/PropertyListFile.h"
#include "platform/fs/Root.h"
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

std::filesystem::path SystemInformation::factsPath() {
    return fs::underRoot("/var/lib/arvenel/services/systeminfo.plist");
}

std::optional<std::string> SystemInformation::modelName() {
    auto facts = fs::readPropertyListFile(factsPath(), {.noFollow = false, .rootType = Value::Type::Dictionary});
    const Value* model = facts ? facts->find("ModelName") : nullptr;
    const std::string* name = model ? model->stringValue() : nullptr;
    if (!name || name->empty()) return std::nullopt;
    return *name;
}

}  // namespace platform::systeminfo
