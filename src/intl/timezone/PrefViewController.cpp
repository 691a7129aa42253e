#include "intl/timezone/PrefViewController.h"

#include "app/panes/HXLogManager.h"
#include "app/panes/HXUIUtilities.h"
#include "platform/prefpanes/PreferencePaneLoader.h"
#include "platform/ui/View.h"

#include <fmt/format.h>

void PrefViewController::awakeFromNib() {
    layoutObject_ = platform::prefpanes::PreferencePaneLoader::shared().load(preferenceName());
    auto mainView = layoutObject_ ? layoutObject_->mainView() : nullptr;
    auto* superview = layoutView_ ? layoutView_->superview() : nullptr;
    if (!mainView || !superview) {
        HXLog(fmt::format("Error loading {} panel", preferenceName()));
        return;
    }
    auto* next = layoutView_->nextKeyView();
    auto nextView = next ? next->sharedView() : nullptr;
    layoutView_->removeFromSuperview();
    layoutView_ = mainView;
    HXUIUtilities::completelyFillWithView(*superview, mainView);
    if (auto last = layoutObject_->lastKeyView(); last && nextView) last->setNextKeyView(nextView);
    layoutObject_->willSelect();
    layoutObject_->didSelect();
}

bool PrefViewController::shouldClose() {
    if (!layoutObject_) return true;
    if (layoutObject_->shouldUnselect() != platform::prefpanes::PreferencePane::UnselectReply::Now) return false;
    layoutObject_->willUnselect();
    layoutObject_->didUnselect();
    return true;
}

std::shared_ptr<platform::ui::View> PrefViewController::firstKeyView() const {
    return layoutObject_ ? layoutObject_->firstKeyView() : nullptr;
}

std::shared_ptr<platform::ui::View> PrefViewController::lastKeyView() const {
    return layoutObject_ ? layoutObject_->lastKeyView() : nullptr;
}
