#include "platform/appearance/InterfaceThemeWatcher.h"

#include "platform/appearance/InterfaceTheme.h"
#include "platform/notify/NotificationCenter.h"
#include "platform/prefs/Preferences.h"

#include <filesystem>
#include <utility>

namespace platform::appearance {

InterfaceThemeWatcher::InterfaceThemeWatcher(QueuePtr queue) : queue_(std::move(queue)) {
    // What is stored now counts as known: only later changes are announced.
    InterfaceTheme::adoptStoredSettings();
    const auto file = Preferences(Preferences::kAnyApplication, PrefUser::Current, PrefHost::Any).filePath();
    if (!queue_ || file.empty()) return;
    // The folder may not exist before the first preference is written.
    std::error_code error;
    std::filesystem::create_directories(file.parent_path(), error);
    if (watch_.watch(file, "appearance")) watch_.start([this] { changed(); });
}

InterfaceThemeWatcher::~InterfaceThemeWatcher() = default;

void InterfaceThemeWatcher::changed() {
    queue_->async([] {
        if (!InterfaceTheme::adoptStoredSettings()) return;
        InterfaceTheme::apply();
        NotificationCenter::defaultCenter().post(InterfaceTheme::kThemeChangedNotification);
    });
}

}  // namespace platform::appearance
