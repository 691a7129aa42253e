// A source that drops while the person customises the transfer: once the
// framework has answered its sizing, every listener hears that the source is
// reconnecting, and that it is back unless the file's hooks keep it away.

#include "platform/migration/MigrationBusNames.h"
#include "platform/services/migration/MigrationService.h"

#include <fmt/format.h>

namespace platform::services::migration {

void MigrationService::dropWhileCustomizing(const std::string& systemName) {
    auto system = sources_->system(systemName);
    if (!system || system->connection != "drops") return;
    const bool returns = sources_->hooks().reconnect;
    log_.write(log::Level::Default, fmt::format("The source {} drops while it is customised{}, as its file asks",
                                                systemName, returns ? " and comes back" : ""));
    broadcast(Value::dictionary(
        {{"Event", platform::migration::kEventReconnecting}, {"Reconnected", false}, {"SystemName", systemName}}));
    if (returns)
        broadcast(Value::dictionary(
            {{"Event", platform::migration::kEventReconnecting}, {"Reconnected", true}, {"SystemName", systemName}}));
}

}  // namespace platform::services::migration
