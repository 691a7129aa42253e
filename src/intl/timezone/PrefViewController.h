#pragma once
// Shows a preference pane of the system settings in place of a placeholder
// view of an interface file: the pane is loaded by identifier when the
// object wakes from the file, its main view takes the placeholder's place
// (filling the placeholder's superview) and the placeholder's place in the
// key-view loop (the view that led to the placeholder leads to the pane's
// first key view, the pane's last key view leads where the placeholder
// did), and it is told it was selected. The hosted pane works with the narrow platform
// services of its own; no administrator right is obtained or handed to it.
//
// Main thread only.

#include "platform/prefpanes/PreferencePane.h"

#include <memory>
#include <string>

namespace platform::ui {
class View;
}

class PrefViewController {
public:
    virtual ~PrefViewController() = default;

    virtual std::string preferenceName() const { return "<no preference specified>"; }

    // The placeholder first; the pane's main view once loaded.
    std::shared_ptr<platform::ui::View> layoutView() const { return layoutView_; }
    void setLayoutView(std::shared_ptr<platform::ui::View> view) { layoutView_ = std::move(view); }
    const std::shared_ptr<platform::prefpanes::PreferencePane>& layoutObject() const { return layoutObject_; }

    virtual void awakeFromNib();
    // Whether the pane may be closed now; sends the unselect notices when so.
    bool shouldClose();
    std::shared_ptr<platform::ui::View> firstKeyView() const;
    std::shared_ptr<platform::ui::View> lastKeyView() const;

private:
    std::shared_ptr<platform::ui::View> layoutView_;
    std::shared_ptr<platform::prefpanes::PreferencePane> layoutObject_;
};
