#pragma once
// The time-zone pane: shows the time-zone part of the date-and-time settings
// (through its interface file's TimeZonePVC) in the expanded container,
// under the large-content template. The hosted settings view sets the zone
// itself; the pane commits nothing.

#include "app/panes/PelwickViewController.h"

#include <memory>

class TimeZonePVC;

class TimeZoneController : public PelwickViewController {
public:
    static constexpr const char* kIdentifier = "SelectTimeZone";
    static constexpr const char* kInterfaceName = "TimeZoneView";
    // The placeholder's accessibility identifier, while no pane replaced it.
    static constexpr const char* kPlaceholderIdentifier = "TimeZonePlaceholder";

    TimeZoneController();
    static std::shared_ptr<TimeZoneController> make(std::shared_ptr<PelwickManager> manager);

    std::optional<bool> requiresExpandedContainerView() const override { return true; }
    void didBecomeVisible() override;

    // The interface file's object (kept as long as the pane) and the outlet to it.
    std::shared_ptr<TimeZonePVC> timezonePVC() const { return timezonePVC_.lock(); }
    void setInterfaceObjects(std::shared_ptr<TimeZonePVC> pvc);

    // The interface file "TimeZoneView": a placeholder inside a container,
    // and the TimeZonePVC woken with it.
    static std::shared_ptr<platform::ui::View> buildView(platform::ui::ViewController& owner);

protected:
    std::shared_ptr<platform::ui::View> loadView() override { return buildView(*this); }

private:
    std::shared_ptr<TimeZonePVC> interfaceObject_;
    std::weak_ptr<TimeZonePVC> timezonePVC_;
};
