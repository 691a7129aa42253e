/*
 * Returns a callable that shows a password sheet for one locked volume and reports whether it was
 * unlocked. The unlocking itself happens in the check, on a global queue, while the sheet waits
 * for its answer.
 */
#include "migration/hub/DiskUnlockPrompt.h"

#include "app/panes/PelwickStrings.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/localauth/PasswordPrompt.h"
#include "platform/localauth/VolumeUnlock.h"
#include "platform/ui/Window.h"

MigrationVolumeUnlockPrompt DiskUnlockPrompt::standard() {
    return [](const std::string& volume, platform::ui::Window* window, std::function<void(bool)> done) {
        std::string message = PelwickStrings::localized(kMessageKey);
        // A volume without a known name is shown by the identifier passed in.
        if (auto at = message.find("%@"); at != std::string::npos)
            message.replace(at, 2, platform::localauth::VolumeUnlock::name(volume).value_or(volume));
        auto check = [volume](const platform::Secret& password, std::function<void(bool)> answer) {
            platform::DispatchQueue::global(platform::QoS::UserInitiated)
                ->async([volume, password, answer] {
                    answer(platform::localauth::VolumeUnlock::unlock(volume, password));
                });
        };
        auto prompt =
            platform::localauth::PasswordPrompt::make(std::move(message), PelwickStrings::localized(kFieldKey), check);
        if (!prompt || !window) {
            done(false);
            return;
        }
        prompt->beginSheetModalForWindow(*window, [done](std::optional<platform::Secret> password) {
            // The password is dropped here, since the check has already used it; its presence
            // alone means unlocked.
            done(password.has_value());
        });
    };
}
