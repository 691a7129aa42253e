/*
 * Implements a layout rule's life from creation through activation to removal, and the helpers
 * that build common groups of rules. Activating a rule gives it an order number and installs it on
 * its first view; deactivating it uninstalls it there. Both steps, and a changed constant on an
 * active rule, mark the two views as needing layout. The views are held weakly, so each use locks
 * them and copes with one that has gone.
 */
#include "platform/ui/LayoutConstraint.h"

#include "platform/ui/View.h"

#include <fmt/format.h>

#include <atomic>

namespace platform::ui {
namespace {

// Starts at 1, so an order of 0 marks a rule that has not been activated.
std::uint64_t nextOrder() {
    static std::atomic<std::uint64_t> counter{1};
    return counter++;
}

const char* attributeName(LayoutAttribute a) {
    switch (a) {
        case LayoutAttribute::None: return "none";
        case LayoutAttribute::Left: return "left";
        case LayoutAttribute::Right: return "right";
        case LayoutAttribute::Top: return "top";
        case LayoutAttribute::Bottom: return "bottom";
        case LayoutAttribute::Leading: return "leading";
        case LayoutAttribute::Trailing: return "trailing";
        case LayoutAttribute::Width: return "width";
        case LayoutAttribute::Height: return "height";
        case LayoutAttribute::CenterX: return "centerX";
        case LayoutAttribute::CenterY: return "centerY";
    }
    return "?";
}

}  // namespace

// hasSecond_ tests the member, since the parameter has been moved from by then; this relies on
// second_ being declared before hasSecond_. The answer is fixed here, so a rule whose second view
// dies later still counts as having one.
LayoutConstraint::LayoutConstraint(std::weak_ptr<View> first, LayoutAttribute firstAttribute, LayoutRelation relation,
                                   std::weak_ptr<View> second, LayoutAttribute secondAttribute, double multiplier,
                                   double constant)
    : first_(std::move(first)),
      second_(std::move(second)),
      hasSecond_(!second_.expired()),
      firstAttribute_(firstAttribute),
      secondAttribute_(secondAttribute),
      relation_(relation),
      multiplier_(multiplier),
      constant_(constant) {}

std::shared_ptr<LayoutConstraint> LayoutConstraint::create(std::weak_ptr<View> first, LayoutAttribute firstAttribute,
                                                           LayoutRelation relation, std::weak_ptr<View> second,
                                                           LayoutAttribute secondAttribute, double multiplier,
                                                           double constant) {
    auto c = std::make_shared<LayoutConstraint>(std::move(first), firstAttribute, relation, std::move(second),
                                                secondAttribute, multiplier, constant);
    // setActive() needs a shared pointer to the rule. One made directly with the constructor lacks
    // this link, and its setActive() does nothing.
    c->weakSelf_ = c;
    return c;
}

std::shared_ptr<LayoutConstraint> LayoutConstraint::self() const { return weakSelf_.lock(); }

void LayoutConstraint::setActive(bool active) {
    platform::assertMainThread("ui::LayoutConstraint::setActive");
    if (active == active_) return;
    auto first = first_.lock();
    // Also keeps this object alive to the end of the call, even if uninstalling releases the last
    // other reference.
    auto me = self();
    if (!first || !me) return;
    active_ = active;
    if (active) {
        // Numbered before installing, so the view receives the rule with its order set. Activating
        // a rule again gives it a new, later number.
        order_ = nextOrder();
        first->installConstraint(me);
    } else {
        first->uninstallConstraint(this);
    }
    requestLayout();
}

// Null entries are skipped. Rules become active in list order, so later entries get higher order
// numbers.
void LayoutConstraint::activate(const std::vector<std::shared_ptr<LayoutConstraint>>& constraints) {
    for (const auto& c : constraints)
        if (c) c->setActive(true);
}

void LayoutConstraint::deactivate(const std::vector<std::shared_ptr<LayoutConstraint>>& constraints) {
    for (const auto& c : constraints)
        if (c) c->setActive(false);
}

void LayoutConstraint::setConstant(double c) {
    if (c == constant_) return;
    constant_ = c;
    // An inactive rule just keeps the new constant for when it is activated.
    if (active_) requestLayout();
}

void LayoutConstraint::requestLayout() const {
    if (auto v = first_.lock()) v->setNeedsLayout();
    if (auto v = second_.lock()) v->setNeedsLayout();
}

// A view that has gone is shown as "?". The short form, without a second item, is for rules
// against a constant.
std::string LayoutConstraint::description() const {
    const char* rel = relation_ == LayoutRelation::Equal ? "==" : relation_ == LayoutRelation::GreaterOrEqual ? ">=" : "<=";
    auto first = first_.lock();
    auto second = second_.lock();
    std::string lhs = fmt::format("{}.{}", first ? first->kindName() : "?", attributeName(firstAttribute_));
    if (!hasSecond_) return fmt::format("{} {} {}", lhs, rel, constant_);
    return fmt::format("{} {} {}.{} * {} + {}", lhs, rel, second ? second->kindName() : "?",
                       attributeName(secondAttribute_), multiplier_, constant_);
}

// The constant is added to the parent's edge, so the trailing and bottom insets are negated to
// move inwards: a parent's bottom at 200 with an inset of 10 puts the child's at 190. Neither
// pointer may be null.
ConstraintList edgesPinned(const std::shared_ptr<View>& child, const std::shared_ptr<View>& parent,
                           const EdgeInsets& insets) {
    return {child->leadingAnchor().equalTo(parent->leadingAnchor(), insets.left),
            child->trailingAnchor().equalTo(parent->trailingAnchor(), -insets.right),
            child->topAnchor().equalTo(parent->topAnchor(), insets.top),
            child->bottomAnchor().equalTo(parent->bottomAnchor(), -insets.bottom)};
}

ConstraintList centred(const std::shared_ptr<View>& child, const std::shared_ptr<View>& parent) {
    return {child->centerXAnchor().equalTo(parent->centerXAnchor()),
            child->centerYAnchor().equalTo(parent->centerYAnchor())};
}

// Uses the anchors' constant form, so a size of 16 by 24 gives width == 16 and height == 24 with
// no second view.
ConstraintList fixedSize(const std::shared_ptr<View>& view, Size size) {
    return {view->widthAnchor().equalTo(size.width), view->heightAnchor().equalTo(size.height)};
}

}  // namespace platform::ui
