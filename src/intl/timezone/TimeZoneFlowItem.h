#pragma once
// The flow item of the time-zone kind: skipped when the time zone is set
// automatically, and in a per-user run unless it resumes after a user-session
// change. Nothing is committed: the hosted settings view sets the zone.

#include "flow/engine/HXFlowItem.h"
#include "flow/engine/HXFlowItemDescriptor.h"

#include <memory>
#include <mutex>

class DateAndTimeManagerProtocol;
class TimeZoneController;

class TimeZoneFlowItem : public HXFlowItem {
public:
    TimeZoneFlowItem(std::shared_ptr<DateAndTimeManagerProtocol> dateAndTimeManager, HXPrimaryType primaryType,
                     HXSecondaryType secondaryType);
    static HXFlowItemDescriptor descriptor();

    std::shared_ptr<PelwickViewController> viewController() override;
    void needsToRun(NeedsToRunReply reply) override;

private:
    std::shared_ptr<DateAndTimeManagerProtocol> dateAndTimeManager_;
    HXPrimaryType primaryType_;
    HXSecondaryType secondaryType_;
    std::mutex mutex_;
    std::shared_ptr<TimeZoneController> viewController_;
};
