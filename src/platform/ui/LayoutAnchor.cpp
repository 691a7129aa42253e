/*
 * Turns calls on anchors into layout constraints. Each public method picks a relation and fills in
 * the defaults, then hands over to make(), which passes both views and attributes to
 * LayoutConstraint::create. The results are inactive until the caller activates them.
 */
#include "platform/ui/LayoutAnchor.h"

namespace platform::ui {

// A null `other` means a rule against a constant: the second view is then an empty weak pointer
// and its attribute None, which the constraint takes as having no second item.
std::shared_ptr<LayoutConstraint> LayoutAnchor::make(LayoutRelation relation, const LayoutAnchor* other,
                                                     double multiplier, double constant) const {
    return LayoutConstraint::create(view_, attribute_, relation, other ? other->view_ : std::weak_ptr<View>{},
                                    other ? other->attribute_ : LayoutAttribute::None, multiplier, constant);
}

std::shared_ptr<LayoutConstraint> LayoutAnchor::equalTo(const LayoutAnchor& other, double constant) const {
    return make(LayoutRelation::Equal, &other, 1.0, constant);
}
std::shared_ptr<LayoutConstraint> LayoutAnchor::greaterOrEqualTo(const LayoutAnchor& other, double constant) const {
    return make(LayoutRelation::GreaterOrEqual, &other, 1.0, constant);
}
std::shared_ptr<LayoutConstraint> LayoutAnchor::lessOrEqualTo(const LayoutAnchor& other, double constant) const {
    return make(LayoutRelation::LessOrEqual, &other, 1.0, constant);
}
// With three arguments the multiplier comes first: equalTo(b, 2, 10) means twice b plus 10,
// whereas equalTo(b, 10) means b plus 10.
std::shared_ptr<LayoutConstraint> LayoutAnchor::equalTo(const LayoutAnchor& other, double multiplier,
                                                        double constant) const {
    return make(LayoutRelation::Equal, &other, multiplier, constant);
}
std::shared_ptr<LayoutConstraint> LayoutAnchor::equalTo(double constant) const {
    return make(LayoutRelation::Equal, nullptr, 1.0, constant);
}
std::shared_ptr<LayoutConstraint> LayoutAnchor::greaterOrEqualTo(double constant) const {
    return make(LayoutRelation::GreaterOrEqual, nullptr, 1.0, constant);
}
std::shared_ptr<LayoutConstraint> LayoutAnchor::lessOrEqualTo(double constant) const {
    return make(LayoutRelation::LessOrEqual, nullptr, 1.0, constant);
}

}  // namespace platform::ui
