/*
 * Decides whether the person must pick a time zone and hands out the pane for it. descriptor names
 * the supported run types and a factory that takes the manager and both types from the setup
 * state; needsToRun answers from those, and viewController makes the pane on first request under
 * the mutex and returns the same one afterwards.
 */
#include "intl/timezone/TimeZoneFlowItem.h"

#include "app/panes/HXLogManager.h"
#include "app/panes/PelwickManager.h"
#include "flow/neighbours/DateAndTimeManagerProtocol.h"
#include "flow/neighbours/HXNeighbourDefaults.h"
#include "flow/state/SetupStateManager.h"
#include "intl/timezone/TimeZoneController.h"

TimeZoneFlowItem::TimeZoneFlowItem(std::shared_ptr<DateAndTimeManagerProtocol> dateAndTimeManager,
                                   HXPrimaryType primaryType, HXSecondaryType secondaryType)
    : dateAndTimeManager_(std::move(dateAndTimeManager)), primaryType_(primaryType), secondaryType_(secondaryType) {}

HXFlowItemDescriptor TimeZoneFlowItem::descriptor() {
    HXFlowItemDescriptor descriptor;
    descriptor.kind = HXFlowItemKind::TimeZone;
    descriptor.supportedPrimaryTypes = {HXPrimaryType::Pelwick, HXPrimaryType::MiniDrummet};
    descriptor.supportedSecondaryTypes = {HXSecondaryType::None, HXSecondaryType::ResumePostUserSessionChange};
    descriptor.make = [](const std::shared_ptr<SetupStateManager>& state) -> std::shared_ptr<HXFlowItem> {
        return std::make_shared<TimeZoneFlowItem>(state->dateAndTimeManager(), state->primaryDrummetType(),
                                                  state->secondaryDrummetType());
    };
    return descriptor;
}

std::shared_ptr<PelwickViewController> TimeZoneFlowItem::viewController() {
    std::lock_guard lock(mutex_);
    // The cast crosses from one base of the manager to another and gives null when the object is
    // not also a PelwickManager; DateAndTimeManager is both.
    if (!viewController_)
        viewController_ = TimeZoneController::make(std::dynamic_pointer_cast<PelwickManager>(dateAndTimeManager_));
    return viewController_;
}

void TimeZoneFlowItem::needsToRun(NeedsToRunReply reply) {
    if (HXNeighbourDefaults::automaticTimeZoneEnabled(dateAndTimeManager_.get())) {
        HXLog("Skipping time zone because automatic time zone setting is already set");
        return reply(false);
    }
    // With the automatic setting off, a MiniDrummet run of secondary type None is skipped here,
    // while one with ResumePostUserSessionChange goes on to true, as does a Pelwick run.
    if (primaryType_ == HXPrimaryType::MiniDrummet && secondaryType_ != HXSecondaryType::ResumePostUserSessionChange) {
        HXLog("Skipping time zone because we are in non-first user minidrummet");
        return reply(false);
    }
    reply(true);
}
