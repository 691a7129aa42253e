/*
 * Tries an ordered list of sources for the name and for the icon, and logs which one won. An empty
 * text counts as missing, so it falls through to the next source instead of being shown. The image
 * method without an argument only picks the catalog; the lookup itself is in the other one.
 */
#include "migration/pairing/SystemAttributes.h"

#include "app/panes/HXLogManager.h"
#include "platform/fs/Root.h"
#include "platform/prefs/Preferences.h"
#include "platform/systeminfo/DeviceIcons.h"
#include "platform/systeminfo/MachineFacts.h"
#include "platform/ui/Application.h"
#include "platform/ui/ImageCatalog.h"

#include <filesystem>
#include <fmt/format.h>

namespace {

std::optional<std::string> nonEmpty(std::optional<std::string> text) {
    if (text && text->empty()) return std::nullopt;
    return text;
}

}  // namespace

std::string SystemAttributes::getDisplayNameForCurrentSystem() {
    platform::Preferences configuration("corvane.systemconfiguration", platform::PrefUser::Any,
                                        platform::PrefHost::Any);
    auto name = nonEmpty(configuration.stringValue("ComputerName"));
    // The machine facts are read only when the computer name gave nothing.
    if (!name) name = nonEmpty(platform::systeminfo::MachineFacts::read().modelName);
    if (name) {
        HXLog(fmt::format("Current system name: {}", *name));
        return *name;
    }
    HXLog("Current system name: nil - defaulting to Kivo");
    return kDefaultName;
}

platform::ui::Image SystemAttributes::getDisplayImageForCurrentSystem() {
    if (auto* app = platform::ui::Application::current()) return getDisplayImageForCurrentSystem(app->images());
    return getDisplayImageForCurrentSystem(platform::ui::ImageCatalog());
}

platform::ui::Image SystemAttributes::getDisplayImageForCurrentSystem(const platform::ui::ImageCatalog& images) {
    using platform::systeminfo::DeviceIcons;
    const platform::ui::Image fallback = images.symbol(kGenericComputerSymbol, kGenericComputerSymbol);
    std::error_code error;
    // This only chooses the wording of the log line at the end. With the error code argument a
    // failed check counts as a missing type and does not throw.
    const bool typeExists = std::filesystem::exists(platform::fs::underRoot(DeviceIcons::kChassisTypePath), error);
    if (auto type = DeviceIcons::symbolNameForCurrentDevice()) {
        // A known device type is not enough: if the catalog has no symbol for it, the generic icon
        // is returned.
        if (auto image = images.symbol(*type)) {
            HXLog(fmt::format("Current system image: {}", *type));
            return *image;
        }
    }
    HXLog(typeExists ? "Current system image: type = unknown - defaulting to Kivo"
                     : "Current system image: type = nil - defaulting to Kivo");
    return fallback;
}
