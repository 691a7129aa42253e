/*
 * Decides whether the location pane runs, and applies its outcome to two settings that move
 * together, location services and the automatic time zone. The factory gathers the managers and
 * types into a Parts value, and the instance methods work from that. The switch is made in one of
 * two places: flowItemCompleted() when the item was run, or the static flowItemSkipped(), which
 * needs no item and reads the setup state directly.
 */
#include "services/location/LocationServicesFlowItem.h"

#include "app/panes/HXLogManager.h"
#include "flow/neighbours/CountryManagerProtocol.h"
#include "flow/neighbours/DateAndTimeManagerProtocol.h"
#include "flow/neighbours/HXAnalyticsManagerProtocol.h"
#include "flow/neighbours/HXNeighbourDefaults.h"
#include "flow/neighbours/ServicesManagerProtocol.h"
#include "flow/state/SetupStateManager.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/locale/LanguageInfo.h"
#include "platform/locale/LocaleRegion.h"
#include "services/location/EnableCoreLocationController.h"

using Navigation = PelwickWindowControllerNavigationType;

namespace {

// For the two supported primary types this is the exact opposite of the MiniDrummet skip test in
// needsToRun(): MiniDrummet with None gives false, with ResumePostUserSessionChange true, and
// Pelwick is true either way. Change the two together.
bool switchesWhenPassedOver(HXPrimaryType primary, HXSecondaryType secondary) {
    return primary == HXPrimaryType::Pelwick || secondary == HXSecondaryType::ResumePostUserSessionChange;
}

}  // namespace

HXFlowItemDescriptor LocationServicesFlowItem::descriptor() {
    HXFlowItemDescriptor d;
    d.kind = HXFlowItemKind::LocationServices;
    d.supportedPrimaryTypes = {HXPrimaryType::Pelwick, HXPrimaryType::MiniDrummet};
    d.supportedSecondaryTypes = {HXSecondaryType::None, HXSecondaryType::ResumePostUserSessionChange};
    d.skipKey = PelwickSkipKey::Location;
    d.expressFeatures = {ExpressSetupFeature::LocationServices};
    d.make = [](const std::shared_ptr<SetupStateManager>& state) -> std::shared_ptr<HXFlowItem> {
        if (!state) return nullptr;
        return std::make_shared<LocationServicesFlowItem>(partsOf(*state));
    };
    d.flowItemSkipped = &LocationServicesFlowItem::flowItemSkipped;
    return d;
}

LocationServicesFlowItem::Parts LocationServicesFlowItem::partsOf(SetupStateManager& state) {
    Parts parts;
    parts.analyticsManager = state.analyticsManager();
    parts.servicesManager = HXNeighbourDefaults::servicesManager(state.servicesManager());
    parts.dateAndTimeManager = state.dateAndTimeManager();
    parts.expressSetupManager = state.expressSetupManager();
    // Read once as the item is made, like the two types below, so later changes in the state do
    // not reach it.
    parts.shouldAutoAdvance = HXNeighbourDefaults::shouldAutoAdvance(state.autoAdvanceManager().get());
    parts.primaryType = state.primaryDrummetType();
    parts.secondaryType = state.secondaryDrummetType();
    return parts;
}

std::optional<std::string> LocationServicesFlowItem::currentLocaleRegionCode() {
    return platform::locale::regionCodeOfLocaleIdentifier(platform::locale::LanguageInfo::currentLocaleIdentifier());
}

void LocationServicesFlowItem::flowItemSkipped(FlowItemSkipReason reason, SetupStateManager& state) {
    // Other skip reasons leave both settings as they are.
    if (reason != FlowItemSkipReason::none && reason != FlowItemSkipReason::cloudConfig) return;
    if (!switchesWhenPassedOver(state.primaryDrummetType(), state.secondaryDrummetType())) return;
    HXLOG_AT("-[LocationServicesFlowItem flowItemSkipped]", "Setting location settings because location was skipped");
    HXNeighbourDefaults::servicesManager(state.servicesManager())->setCoreLocationEnabled(false);
    if (auto dateAndTime = state.dateAndTimeManager()) dateAndTime->setAutomaticTimeZoneEnabled(false);
}

LocationServicesFlowItem::LocationServicesFlowItem(Parts parts) : parts_(std::move(parts)) {}

std::shared_ptr<EnableCoreLocationController> LocationServicesFlowItem::pane() {
    std::lock_guard lock(mutex_);
    if (!locationViewController_) {
        locationViewController_ = std::make_shared<EnableCoreLocationController>();
        // Set under the lock before the pane is handed out, so no caller gets one with the default
        // auto-advance value.
        locationViewController_->setShouldAutoAdvance(parts_.shouldAutoAdvance);
    }
    return locationViewController_;
}

std::shared_ptr<PelwickViewController> LocationServicesFlowItem::viewController() { return pane(); }

void LocationServicesFlowItem::needsToRun(NeedsToRunReply reply) {
    // The region is asked for here rather than when the item is made. With no function set, the
    // country check gets nullopt.
    const auto region = parts_.localeRegionCode ? parts_.localeRegionCode() : std::nullopt;
    if (!CountryManagerProtocol::isLocationServicesAllowedInCountry(region)) {
        HXLog("Skipping location services because it is not allowed in this country");
        return reply(false);
    }
    // A MiniDrummet run with None stops here, while one with ResumePostUserSessionChange goes on;
    // Pelwick is not held back by this test.
    if (parts_.primaryType == HXPrimaryType::MiniDrummet &&
        parts_.secondaryType != HXSecondaryType::ResumePostUserSessionChange) {
        HXLog("Skipping location services because we are in non-first user minidrummet");
        return reply(false);
    }
    reply(true);
}

void LocationServicesFlowItem::switchLocation(bool enabled) {
    // Each manager may be null on its own; the other setting is still switched.
    if (parts_.servicesManager) parts_.servicesManager->setCoreLocationEnabled(enabled);
    if (parts_.dateAndTimeManager) parts_.dateAndTimeManager->setAutomaticTimeZoneEnabled(enabled);
}

void LocationServicesFlowItem::flowItemCompleted(PelwickWindowControllerNavigationType navigationType,
                                                 CompletionReply reply) {
    // Everything but Next counts as no: both settings go off whatever the box says, without
    // building the pane or noting analytics or an express difference.
    if (navigationType != Navigation::Next) {
        switchLocation(false);
        return reply(defaultFlowCompletionAction(navigationType));
    }
    // The choice is read on the main thread; the switch is made off it.
    auto controller = pane();
    platform::DispatchQueue::main()->async([this, controller, navigationType, reply = std::move(reply)]() mutable {
        // The pane keeps this as a plain bool that its handlers change on the main thread, so
        // reading it elsewhere would be a data race.
        const bool enabled = controller->enableCoreLocation();
        platform::DispatchQueue::global(platform::QoS::UserInitiated)
            ->async([this, enabled, navigationType, reply = std::move(reply)] {
                switchLocation(enabled);
                if (parts_.analyticsManager) parts_.analyticsManager->optedInToFeature(enabled, kAnalyticsKey);
                noteExpressSettingDifference(ExpressSetupFeature::LocationServices, enabled,
                                             parts_.expressSetupManager.get());
                // Replies last, so the switching is done before the flow is told what comes next.
                reply(defaultFlowCompletionAction(navigationType));
            });
    });
}
