#include "platform/appearance/InterfaceThemeWatcher.h"

#include "platform/appearance/InterfaceTheme.h"
#include "platform/notify/NotificationCenter.h"
#include "platform/prefs/Preferences.h"

#include <filesystem>
#include <mutex>
#include <utility>

namespace platform::appearance {
namespace {

std::pair<int, bool> storedSettings() { return {InterfaceTheme::theme(), InterfaceTheme::switchesAutomatically()}; }

}  // namespace

// What the watcher last told the process, shared with the queued checks.
struct InterfaceThemeWatcher::Seen {
    std::mutex mutex;
    std::pair<int, bool> settings;
};

InterfaceThemeWatcher::InterfaceThemeWatcher(QueuePtr queue) : queue_(std::move(queue)), seen_(std::make_shared<Seen>()) {
    seen_->settings = storedSettings();
    const auto file = Preferences(Preferences::kAnyApplication, PrefUser::Current, PrefHost::Any).filePath();
    if (!queue_ || file.empty()) return;
    // The folder may not exist before the first preference is written.
    std::error_code error;
    std::filesystem::create_directories(file.parent_path(), error);
    if (watch_.watch(file, "appearance")) watch_.start([this] { changed(); });
}

InterfaceThemeWatcher::~InterfaceThemeWatcher() = default;

void InterfaceThemeWatcher::changed() {
    queue_->async([seen = seen_] {
        const auto settings = storedSettings();
        {
            std::lock_guard lock(seen->mutex);
            if (settings == seen->settings) return;
            seen->settings = settings;
        }
        InterfaceTheme::apply();
        NotificationCenter::defaultCenter().post(InterfaceTheme::kThemeChangedNotification);
    });
}

}  // namespace platform::appearance
