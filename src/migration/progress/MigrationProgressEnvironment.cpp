#include "migration/progress/MigrationProgressEnvironment.h"

#include "migration/progress/ProgressStrings.h"

#include <unistd.h>

#include <array>

namespace {

// The connection families the framework names (its connection methods).
std::string familyName(std::uint64_t family) {
    switch (family) {
        case 1:
            return ProgressStrings::localized("RECOMMENDATION_FAMILY_WIFI");
        case 2:
            return ProgressStrings::localized("RECOMMENDATION_FAMILY_ETHERNET");
        case 3:
            return ProgressStrings::localized("RECOMMENDATION_FAMILY_THUNDERBOLT");
        case 4:
            return ProgressStrings::localized("RECOMMENDATION_FAMILY_PEER_TO_PEER");
        default:
            return ProgressStrings::localized("RECOMMENDATION_FAMILY_NONE");
    }
}

platform::ui::Image familyIcon(std::uint64_t iconType) {
    switch (iconType) {
        case 1:
            return platform::ui::Image::symbol("wifi", "≋");
        case 2:
            return platform::ui::Image::symbol("network", "⇄");
        case 3:
            return platform::ui::Image::symbol("bolt", "⚡");
        default:
            return platform::ui::Image::symbol("questionmark", "?");
    }
}

std::string interfaceName(std::int64_t type) {
    switch (type) {
        case 1:
            return ProgressStrings::localized("INTERFACE_WIFI");
        case 2:
            return ProgressStrings::localized("INTERFACE_ETHERNET");
        case 3:
            return ProgressStrings::localized("INTERFACE_THUNDERBOLT");
        case 64:
            return ProgressStrings::localized("INTERFACE_PEER_TO_PEER");
        default:
            return ProgressStrings::localized("INTERFACE_OTHER");
    }
}

std::string hostName() {
    std::array<char, 256> name{};
    if (::gethostname(name.data(), name.size() - 1) != 0 || name[0] == '\0')
        return ProgressStrings::localized("MIGRATION_PROGRESS_THIS_KIVO");
    return name.data();
}

}  // namespace

MigrationProgressEnvironment MigrationProgressEnvironment::standard() { return MigrationProgressEnvironment{}.completed(); }

MigrationProgressEnvironment MigrationProgressEnvironment::completed() const {
    MigrationProgressEnvironment out = *this;
    if (!out.makeClient)
        out.makeClient = [](std::weak_ptr<platform::migration::MigrationProgressListener> listener) {
            return platform::migration::MigrationProgressClient::make(std::move(listener));
        };
    if (!out.currentSystemName) out.currentSystemName = hostName;
    if (!out.currentSystemIcon) out.currentSystemIcon = [] { return platform::ui::Image::symbol("desktopcomputer", "▭"); };
    if (!out.connectionFamilyName) out.connectionFamilyName = familyName;
    if (!out.connectionFamilyIconType) out.connectionFamilyIconType = [](std::uint64_t family) { return family; };
    if (!out.connectionFamilyIcon) out.connectionFamilyIcon = familyIcon;
    if (!out.networkInterfaceName) out.networkInterfaceName = interfaceName;
    return out;
}
