/*
 * Keeps a table from identifier to factory, filled with the time zone pane on construction, and
 * runs the matching factory on each load.
 */
#include "platform/prefpanes/PreferencePaneLoader.h"

#include "platform/timezone/TimeZonePreferencePane.h"
#include "platform/timezone/TimeZoneSettingClient.h"

namespace platform::prefpanes {

PreferencePaneLoader& PreferencePaneLoader::shared() {
    static PreferencePaneLoader loader;
    return loader;
}

PreferencePaneLoader::PreferencePaneLoader() {
    // Registered like any other pane, so a later registerPane() with the same identifier replaces
    // it.
    registerPane(timezone::TimeZonePreferencePane::kIdentifier, [] {
        return std::make_shared<timezone::TimeZonePreferencePane>(std::make_shared<timezone::TimeZoneSettingClient>(),
                                                                  timezone::TimeZoneDatabase::system());
    });
}

void PreferencePaneLoader::registerPane(const std::string& identifier, Factory factory) {
    // An empty factory is never stored: load() would throw on calling it, and hasPane() would
    // report a pane that cannot be made.
    if (factory)
        factories_[identifier] = std::move(factory);
    else
        factories_.erase(identifier);
}

std::shared_ptr<PreferencePane> PreferencePaneLoader::load(const std::string& identifier) const {
    auto found = factories_.find(identifier);
    // Nothing is cached, so two loads of the time zone pane give two separate objects.
    return found == factories_.end() ? nullptr : found->second();
}

}  // namespace platform::prefpanes
