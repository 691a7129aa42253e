/*
 * Pairs a view with one of its attributes as a small copyable value, and offers methods that
 * combine it with another anchor or a constant. Each method returns a new constraint and leaves
 * the anchor unchanged.
 */
#pragma once
// One attribute of one view (its leading edge, its width, ...) from which
// layout rules are made: a.leading.equalTo(b.leading, 20).

#include "platform/ui/LayoutConstraint.h"

namespace platform::ui {

class LayoutAnchor {
public:
    LayoutAnchor(std::weak_ptr<View> view, LayoutAttribute attribute)
        : view_(std::move(view)), attribute_(attribute) {}

    std::shared_ptr<LayoutConstraint> equalTo(const LayoutAnchor& other, double constant = 0) const;
    std::shared_ptr<LayoutConstraint> greaterOrEqualTo(const LayoutAnchor& other, double constant = 0) const;
    std::shared_ptr<LayoutConstraint> lessOrEqualTo(const LayoutAnchor& other, double constant = 0) const;
    // Both numbers are required here, which keeps this overload apart from the one with only a
    // constant.
    std::shared_ptr<LayoutConstraint> equalTo(const LayoutAnchor& other, double multiplier, double constant) const;
    // Size anchors against a constant.
    std::shared_ptr<LayoutConstraint> equalTo(double constant) const;
    std::shared_ptr<LayoutConstraint> greaterOrEqualTo(double constant) const;
    std::shared_ptr<LayoutConstraint> lessOrEqualTo(double constant) const;

    LayoutAttribute attribute() const { return attribute_; }

private:
    std::shared_ptr<LayoutConstraint> make(LayoutRelation relation, const LayoutAnchor* other, double multiplier,
                                           double constant) const;
    // Weak, so that holding an anchor does not keep its view alive.
    std::weak_ptr<View> view_;
    LayoutAttribute attribute_;
};

}  // namespace platform::ui
