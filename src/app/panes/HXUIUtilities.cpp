/*
 * Swaps a view's whole content for one child, then activates the constraints that pin or centre
 * it. The child is added first, so both views are in one hierarchy when the constraints tie them
 * together.
 */
#include "app/panes/HXUIUtilities.h"

#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/View.h"

namespace {

void replaceSubviews(platform::ui::View& receiver, const std::shared_ptr<platform::ui::View>& child) {
    // A copy: removing changes the list.
    const auto subviews = receiver.subviews();
    for (const auto& subview : subviews) subview->removeFromSuperview();
    receiver.addSubview(child);
}

}  // namespace

void HXUIUtilities::completelyFillWithView(platform::ui::View& receiver, std::shared_ptr<platform::ui::View> child) {
    // A null child leaves the receiver as it was, because the old subviews are removed only after
    // this test.
    if (!child) return;
    replaceSubviews(receiver, child);
    platform::ui::LayoutConstraint::activate(platform::ui::edgesPinned(child, receiver.sharedView()));
}

void HXUIUtilities::setCenteredView(platform::ui::View& receiver, std::shared_ptr<platform::ui::View> child) {
    if (!child) return;
    replaceSubviews(receiver, child);
    platform::ui::LayoutConstraint::activate(platform::ui::centred(child, receiver.sharedView()));
}
