#pragma once
// Wraps hosted content in an ordinary view whose intrinsic size follows the
// content, so layout rules can size it like a label: its width comes from the
// layout and its height from the content at that width. The hosted view
// always fills the wrapper.
//
// Make it with IntrinsicHostingView<Content>::make(content); it has no frame
// initialiser of its own.

#include "app/window/HostingController.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/View.h"

#include <limits>
#include <memory>

template <typename Content>
class IntrinsicHostingView : public platform::ui::View {
    struct Token {};

public:
    // The width asked of the content before the view has one of its own.
    static constexpr double kDefaultWidth = 800.0;

    static std::shared_ptr<IntrinsicHostingView> make(std::shared_ptr<Content> rootView) {
        auto view = std::make_shared<IntrinsicHostingView>(Token{}, std::move(rootView));
        auto hosted = view->hostingController_.view();
        if (hosted) {
            view->addSubview(hosted);
            platform::ui::LayoutConstraint::activate(platform::ui::edgesPinned(hosted, view));
        }
        return view;
    }

    IntrinsicHostingView(Token, std::shared_ptr<Content> rootView)
        : platform::ui::View(platform::ui::Rect{}), hostingController_(std::move(rootView)) {}

    const HostingController<Content>& hostingController() const { return hostingController_; }

    // The size the content needs at the view's width (800 before it has one),
    // with no bound on the height.
    platform::ui::Size intrinsicContentSize() const override {
        const double width = frame().width() > 0 ? frame().width() : kDefaultWidth;
        return hostingController_.sizeThatFits({width, std::numeric_limits<double>::max()});
    }

    // Lays out as usual, then asks for the intrinsic size again at the new width.
    void layout() override {
        platform::ui::View::layout();
        invalidateIntrinsicContentSize();
    }

    std::string kindName() const override { return "IntrinsicHostingView"; }

private:
    HostingController<Content> hostingController_;
};
