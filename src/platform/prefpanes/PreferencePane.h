#pragma once
// A preference pane of the system settings, loaded by identifier
// (PreferencePaneLoader) and shown inside another window: its main view, the
// first and last views of its key-view loop, and the selection notices its
// host sends in order (will-select, did-select; shouldUnselect, then
// will-unselect and did-unselect when it answered Now). Main thread only.

#include <memory>

namespace platform::ui {
class View;
}

namespace platform::prefpanes {

class PreferencePane {
public:
    enum class UnselectReply { Cancel, Now, Later };

    virtual ~PreferencePane() = default;

    // Made on first request; nothing for a pane without a view.
    virtual std::shared_ptr<ui::View> mainView() = 0;
    virtual std::shared_ptr<ui::View> firstKeyView() { return nullptr; }
    virtual std::shared_ptr<ui::View> lastKeyView() { return nullptr; }

    virtual void willSelect() {}
    virtual void didSelect() {}
    virtual UnselectReply shouldUnselect() { return UnselectReply::Now; }
    virtual void willUnselect() {}
    virtual void didUnselect() {}

    // An optional operation: whether the pane takes setTimeZoneAutomatic().
    virtual bool respondsToSetTimeZoneAutomatic() const { return false; }
    virtual void setTimeZoneAutomatic(bool) {}
};

}  // namespace platform::prefpanes
