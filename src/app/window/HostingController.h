#pragma once
// Hosts content built as a view tree of its own and answers the size that
// content needs for a proposed size: the stand-in for a declarative view
// host. The content is the hosted view itself.

#include "platform/ui/Geometry.h"
#include "platform/ui/View.h"

#include <memory>

template <typename Content>
class HostingController {
public:
    explicit HostingController(std::shared_ptr<Content> rootView) : rootView_(std::move(rootView)) {}

    const std::shared_ptr<Content>& rootView() const { return rootView_; }
    // The view that shows the content.
    std::shared_ptr<platform::ui::View> view() const { return rootView_; }
    // The size the content needs within `proposal` (a width, and a height
    // that may be unbounded).
    platform::ui::Size sizeThatFits(platform::ui::Size proposal) const {
        return rootView_ ? rootView_->sizeThatFits(proposal) : platform::ui::Size{};
    }

private:
    std::shared_ptr<Content> rootView_;
};
