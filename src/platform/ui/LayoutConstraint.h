#pragma once
// One layout rule between two views, or on one view's size:
//   first.attribute  (=, >= or <=)  second.attribute * multiplier + constant
// The toolkit resolves the rules that relate a view to its superview or to
// its siblings (pinned edges, centring, fixed and minimum sizes) into frames
// itself; see LayoutEngine. A rule is made inactive by its anchor and does
// nothing until activated; it holds its views weakly.

#include "platform/ui/Geometry.h"

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace platform::ui {

class View;

enum class LayoutAttribute { None, Left, Right, Top, Bottom, Leading, Trailing, Width, Height, CenterX, CenterY };
enum class LayoutRelation { Equal, GreaterOrEqual, LessOrEqual };

class LayoutConstraint {
public:
    static constexpr float kRequired = 1000.0f;

    // Rules are usually made by anchors (view->widthAnchor().equalTo(800)).
    static std::shared_ptr<LayoutConstraint> create(std::weak_ptr<View> first, LayoutAttribute firstAttribute,
                                                    LayoutRelation relation, std::weak_ptr<View> second,
                                                    LayoutAttribute secondAttribute, double multiplier,
                                                    double constant);
    LayoutConstraint(std::weak_ptr<View> first, LayoutAttribute firstAttribute, LayoutRelation relation,
                     std::weak_ptr<View> second, LayoutAttribute secondAttribute, double multiplier,
                     double constant);

    static void activate(const std::vector<std::shared_ptr<LayoutConstraint>>& constraints);
    static void deactivate(const std::vector<std::shared_ptr<LayoutConstraint>>& constraints);
    void setActive(bool active);
    bool isActive() const { return active_; }

    View* firstItem() const { return first_.lock().get(); }
    View* secondItem() const { return second_.lock().get(); }
    bool hasSecondItem() const { return hasSecond_; }
    LayoutAttribute firstAttribute() const { return firstAttribute_; }
    LayoutAttribute secondAttribute() const { return secondAttribute_; }
    LayoutRelation relation() const { return relation_; }
    double multiplier() const { return multiplier_; }
    double constant() const { return constant_; }
    void setConstant(double c);
    float priority() const { return priority_; }
    void setPriority(float p) { priority_ = p; }
    // Order of activation, which breaks ties between equal priorities.
    std::uint64_t order() const { return order_; }

    std::string description() const;

private:
    void requestLayout() const;
    std::shared_ptr<LayoutConstraint> self() const;

    std::weak_ptr<View> first_;
    std::weak_ptr<View> second_;
    bool hasSecond_;
    LayoutAttribute firstAttribute_;
    LayoutAttribute secondAttribute_;
    LayoutRelation relation_;
    double multiplier_;
    double constant_;
    float priority_ = kRequired;
    bool active_ = false;
    std::uint64_t order_ = 0;
    std::weak_ptr<LayoutConstraint> weakSelf_;
};

using ConstraintList = std::vector<std::shared_ptr<LayoutConstraint>>;

// The constraints that pin `child`'s four edges to `parent`'s with the given
// insets (not yet active).
ConstraintList edgesPinned(const std::shared_ptr<View>& child, const std::shared_ptr<View>& parent,
                           const EdgeInsets& insets = {});
// The constraints that centre `child` in `parent` on both axes (not yet active).
ConstraintList centred(const std::shared_ptr<View>& child, const std::shared_ptr<View>& parent);
// A fixed size (not yet active).
ConstraintList fixedSize(const std::shared_ptr<View>& view, Size size);

}  // namespace platform::ui
