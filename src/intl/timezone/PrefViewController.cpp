/*
 * Swaps a placeholder view for the main view of a loaded preference pane and keeps the Tab order
 * across the swap. awakeFromNib needs the layout view to be set and placed in a superview; it
 * loads, splices in and selects the pane, after which layoutView_ refers to the pane's view.
 * shouldClose is the counterpart that unselects the pane, if the pane agrees.
 */
#include "intl/timezone/PrefViewController.h"

#include "app/panes/HXLogManager.h"
#include "app/panes/HXUIUtilities.h"
#include "platform/prefpanes/PreferencePaneLoader.h"
#include "platform/ui/View.h"

#include <fmt/format.h>

namespace {

// The view of `root`'s tree whose next key view is `view`, or nothing.
std::shared_ptr<platform::ui::View> keyViewLeadingTo(platform::ui::View& root, const platform::ui::View& view) {
    // Depth-first, a view before its subviews; the first match wins.
    if (root.nextKeyView() == &view) return root.sharedView();
    for (const auto& sub : root.subviews())
        if (auto found = keyViewLeadingTo(*sub, view)) return found;
    return nullptr;
}

// Searching from the top finds a preceding view anywhere in the tree, not just among the
// placeholder's siblings.
platform::ui::View& topmostAncestor(platform::ui::View& view) {
    platform::ui::View* top = &view;
    while (top->superview()) top = top->superview();
    return *top;
}

}  // namespace

void PrefViewController::awakeFromNib() {
    layoutObject_ = platform::prefpanes::PreferencePaneLoader::shared().load(preferenceName());
    auto mainView = layoutObject_ ? layoutObject_->mainView() : nullptr;
    auto* superview = layoutView_ ? layoutView_->superview() : nullptr;
    // On failure the placeholder stays where it is and the key-view loop is untouched.
    if (!mainView || !superview) {
        HXLog(fmt::format("Error loading {} panel", preferenceName()));
        return;
    }
    // The placeholder's place in the key-view loop, both ways, before it goes.
    auto previous = keyViewLeadingTo(topmostAncestor(*layoutView_), *layoutView_);
    auto* next = layoutView_->nextKeyView();
    auto nextView = next ? next->sharedView() : nullptr;
    layoutView_->removeFromSuperview();
    layoutView_ = mainView;
    HXUIUtilities::completelyFillWithView(*superview, mainView);
    // Tab leads into the pane at its first key view and out of it from its last.
    if (auto first = layoutObject_->firstKeyView(); first && previous) previous->setNextKeyView(first);
    if (auto last = layoutObject_->lastKeyView(); last && nextView) last->setNextKeyView(nextView);
    // Sent once the view is in place and linked into the loop.
    layoutObject_->willSelect();
    layoutObject_->didSelect();
}

bool PrefViewController::shouldClose() {
    if (!layoutObject_) return true;
    // Any reply but Now keeps the pane selected, and no unselect notice goes out.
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
