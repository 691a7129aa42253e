#pragma once
// The location services step: at first boot, and in the per-user run that
// resumes after a user-session change, where the country of the current
// locale allows location services. Continue switches location services and
// the automatic time zone to the person's choice at once; any other way of
// leaving the pane switches both off. Passed over at first boot or after a
// user-session change (it did not need to run, or management skips it),
// both are switched off too, so that the machine never keeps an earlier
// state nobody chose; passed over for express setup, express applies its own
// value.

#include "flow/engine/HXFlowItem.h"
#include "flow/engine/HXFlowItemDescriptor.h"
#include "flow/engine/HXPrimaryType.h"
#include "flow/engine/HXSecondaryType.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

class DateAndTimeManagerProtocol;
class EnableCoreLocationController;
class ExpressSetupManagerProtocol;
class HXAnalyticsManagerProtocol;
class ServicesManagerProtocol;
class SetupStateManager;

class LocationServicesFlowItem : public HXFlowItem {
public:
    static constexpr const char* kAnalyticsKey = "core_location";

    struct Parts {
        std::shared_ptr<HXAnalyticsManagerProtocol> analyticsManager;
        std::shared_ptr<ServicesManagerProtocol> servicesManager;
        std::shared_ptr<DateAndTimeManagerProtocol> dateAndTimeManager;
        std::shared_ptr<ExpressSetupManagerProtocol> expressSetupManager;
        bool shouldAutoAdvance = false;
        HXPrimaryType primaryType = HXPrimaryType::Pelwick;
        HXSecondaryType secondaryType = HXSecondaryType::None;
        // The region of the process's current locale, if it names one.
        std::function<std::optional<std::string>()> localeRegionCode = &currentLocaleRegionCode;
    };

    static HXFlowItemDescriptor descriptor();
    static Parts partsOf(SetupStateManager& state);
    static std::optional<std::string> currentLocaleRegionCode();
    // What passing the kind over does.
    static void flowItemSkipped(FlowItemSkipReason reason, SetupStateManager& state);

    explicit LocationServicesFlowItem(Parts parts);

    std::shared_ptr<PelwickViewController> viewController() override;
    void needsToRun(NeedsToRunReply reply) override;
    void flowItemCompleted(PelwickWindowControllerNavigationType navigationType, CompletionReply reply) override;

private:
    std::shared_ptr<EnableCoreLocationController> pane();
    void switchLocation(bool enabled);

    Parts parts_;
    std::mutex mutex_;
    std::shared_ptr<EnableCoreLocationController> locationViewController_;
};
