/*
 * Names migration panes and makes their controllers. Factories are kept in a map by pane
 * identifier; make looks one up, calls it and hands on the controller only if it carries the
 * identifier asked for. The transformer and the registry's fault lines share one name lookup.
 */
#include "flow/neighbours/MigrationPanes.h"

#include "app/panes/HXLogManager.h"

#include <array>
#include <cmath>

#include <fmt/format.h>

namespace {

// In identifier order from 1: nameForPaneID reads element paneID - 1, so 4 gives
// "MigrationCustomize", and a reordered entry would mislabel panes.
constexpr std::array<const char*, 10> kPaneNames{
    "MigrationWelcome", "MigrationChooseSystem", "MigrationPairing",       "MigrationCustomize",
    "MigrationProgress", "MigrationError",       "MigrationDone",          "MigrationToAnotherKivo",
    "MigrationUpdateSystem", "MigrationRestart",
};

bool isHostedPane(MigrationPaneID paneID) {
    return paneID >= MigrationPaneChooseSystem && paneID <= MigrationPaneRestart;
}

}  // namespace

std::string PaneIdentifiersTransformer::nameForPaneID(std::int64_t paneID) {
    if (paneID < 1 || paneID > static_cast<std::int64_t>(kPaneNames.size())) return "Unknown";
    return kPaneNames[static_cast<std::size_t>(paneID - 1)];
}

platform::Value PaneIdentifiersTransformer::transformedValue(const platform::Value& value) const {
    if (value.isString()) return value;
    if (value.isNumber() || value.isBool()) {
        // A number's 32-bit value, as the number gives it: a real is cut toward zero.
        std::int64_t whole = 0;
        if (auto integer = value.integerValue()) {
            whole = *integer;
        } else if (auto real = value.realValue(); real && std::isfinite(*real) && std::fabs(*real) < 9.2e18) {
            // The bounds above keep this cast within 64 bits; NaN, infinities and larger reals
            // skip it.
            whole = static_cast<std::int64_t>(*real);
        } else if (auto flag = value.boolValue()) {
            whole = *flag ? 1 : 0;
        }
        // Only the low 32 bits count, read as signed: 4294967300 becomes 4, "MigrationCustomize".
        return platform::Value(nameForPaneID(static_cast<std::int32_t>(static_cast<std::uint32_t>(whole))));
    }
    return platform::Value(value.description());
}

bool MigrationPaneRegistry::registerFactory(MigrationPaneID paneID, Factory factory) {
    // The first factory of a pane stays and a second is refused. Refusing empty ones lets make
    // call what it finds without a check.
    if (!isHostedPane(paneID) || !factory || hasFactory(paneID)) {
        HXLogFault(fmt::format("Refused a factory for the migration pane {}", PaneIdentifiersTransformer::nameForPaneID(paneID)));
        return false;
    }
    factories_.emplace(paneID, std::move(factory));
    return true;
}

std::shared_ptr<MigrationPaneController> MigrationPaneRegistry::make(MigrationPaneID paneID,
                                                                     const MigrationPaneCreation& creation) const {
    auto it = factories_.find(paneID);
    if (it == factories_.end()) return nullptr;
    auto controller = it->second(creation);
    // A null from the factory is passed on without a fault line.
    if (controller && controller->paneID() != paneID) {
        HXLogFault(fmt::format("The factory of {} made a controller of {}", PaneIdentifiersTransformer::nameForPaneID(paneID),
                               PaneIdentifiersTransformer::nameForPaneID(controller->paneID())));
        return nullptr;
    }
    return controller;
}
