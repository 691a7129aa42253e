/*
 * Turns layout constraints into frames by collecting known positions and sizes until they settle.
 * A Solver holds one node for the container, at index 0, and one for each direct subview, with
 * separate horizontal and vertical axes. Its constructor gathers and sorts the rules; solve()
 * spreads equalities, fills gaps from fitting sizes and current frames, then corrects
 * inequalities. layoutSubviews() follows with apply(), which writes the frames, while
 * fittingSize() skips that step and reads the container's deduced size.
 */
#include "platform/ui/LayoutEngine.h"

#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/View.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <vector>

namespace platform::ui {
namespace {

enum class Slot { Min, Max, Center, Size };

// One direction of a view, stored as at most two of four values, with the others derived from
// them. A third stored value could contradict the first two, so writers add a fact just while
// fewer than two are present.
struct Axis {
    std::optional<double> min, max, center, size;

    int facts() const { return !!min + !!max + !!center + !!size; }
    bool resolved() const { return facts() >= 2; }

    // Returns a stored value or derives it: centre 50 and size 20 give min 40 and max 60. The
    // final return in each case needs no test, because two facts exist and the other pairs have
    // been ruled out.
    std::optional<double> get(Slot s) const {
        switch (s) {
            case Slot::Min:
                if (min) return min;
                if (!resolved()) return std::nullopt;
                if (max && size) return *max - *size;
                if (center && size) return *center - *size / 2;
                return 2 * *center - *max;
            case Slot::Max:
                if (max) return max;
                if (!resolved()) return std::nullopt;
                if (min && size) return *min + *size;
                if (center && size) return *center + *size / 2;
                return 2 * *center - *min;
            case Slot::Center:
                if (center) return center;
                if (!resolved()) return std::nullopt;
                if (min && max) return (*min + *max) / 2;
                if (min && size) return *min + *size / 2;
                return *max - *size / 2;
            case Slot::Size:
                if (size) return size;
                if (!resolved()) return std::nullopt;
                if (min && max) return *max - *min;
                if (min && center) return 2 * (*center - *min);
                return 2 * (*max - *center);
        }
        return std::nullopt;
    }

    std::optional<double>& slot(Slot s) {
        switch (s) {
            case Slot::Min: return min;
            case Slot::Max: return max;
            case Slot::Center: return center;
            case Slot::Size: return size;
        }
        return min;
    }

    // Adds a fact; false when the axis is placed already or the slot is taken.
    bool set(Slot s, double v) {
        // The first value to arrive wins, so a rule tried later cannot displace it. The false
        // result also tells propagate() that nothing changed, which lets its loop end.
        if (resolved() || slot(s) || !std::isfinite(v)) return false;
        if (s == Slot::Size && v < 0) v = 0;
        slot(s) = v;
        return true;
    }

    // Forces a value after placement (inequalities), keeping `keep` fixed.
    void force(Slot s, double v, bool keepSize) {
        // The axis must be resolved, or these reads have no value to dereference.
        const double mn = *get(Slot::Min), sz = *get(Slot::Size);
        double newMin = mn, newSize = sz;
        switch (s) {
            case Slot::Size:
                newSize = std::max(0.0, v);
                // An axis held by its far edge grows backwards: with max 100 and size 20, forcing
                // size 50 moves min from 80 to 50. Otherwise min stays.
                if (max && !min) newMin = *max - newSize;
                break;
            case Slot::Min:
                // Without keepSize the far edge stays: min 10 and size 30 forced to min 20 gives
                // size 20, so max is still 40.
                if (keepSize) newMin = v;
                else { newSize = std::max(0.0, mn + sz - v); newMin = v; }
                break;
            case Slot::Max:
                if (keepSize) newMin = v - sz;
                else newSize = std::max(0.0, v - mn);
                break;
            case Slot::Center: newMin = v - sz / 2; break;
        }
        *this = Axis{};
        // The result is stored as min and size whatever facts placed the axis, so a later
        // inequality sees min as pinned.
        min = newMin;
        size = newSize;
    }
};

struct Node {
    View* view = nullptr;
    bool isContainer = false;
    Axis h, v;
    bool touched = false;  // some rule names the view
};

// Attributes not listed here count as vertical, so a new horizontal one must be added to this
// switch.
bool horizontal(LayoutAttribute a) {
    switch (a) {
        case LayoutAttribute::Left:
        case LayoutAttribute::Right:
        case LayoutAttribute::Leading:
        case LayoutAttribute::Trailing:
        case LayoutAttribute::Width:
        case LayoutAttribute::CenterX: return true;
        default: return false;
    }
}

Slot slotOf(LayoutAttribute a) {
    switch (a) {
        case LayoutAttribute::Left:
        case LayoutAttribute::Leading:
        case LayoutAttribute::Top: return Slot::Min;
        case LayoutAttribute::Right:
        case LayoutAttribute::Trailing:
        case LayoutAttribute::Bottom: return Slot::Max;
        case LayoutAttribute::CenterX:
        case LayoutAttribute::CenterY: return Slot::Center;
        default: return Slot::Size;
    }
}

class Solver {
public:
    Solver(const View& container, Size bounds, bool knowWidth, bool knowHeight) {
        Node c;
        c.view = const_cast<View*>(&container);
        c.isContainer = true;
        // Subview frames are in the container's coordinates, so its near edges lie at 0. A size
        // left unknown here can be deduced from the rules.
        c.h.min = 0;
        c.v.min = 0;
        if (knowWidth) c.h.size = bounds.width;
        if (knowHeight) c.v.size = bounds.height;
        nodes_.push_back(c);
        for (const auto& sub : container.subviews()) {
            Node n;
            n.view = sub.get();
            nodes_.push_back(n);
        }
        // gather() looks views up in this index, so it must be complete first.
        for (std::size_t i = 0; i < nodes_.size(); ++i) index_[nodes_[i].view] = i;
        gather(container);
    }

    void solve() {
        bool progress = true;
        while (progress) {
            // Each completed axis is followed by a fresh propagate(), so the rules can use it
            // before another is filled in. Widths come before heights because wrapped content
            // needs its width to give a height. Progress means a fact was added, and axes hold two
            // at most, so the loop ends.
            progress = propagate();
            if (!progress) progress = completeOne(true);
            if (!progress) progress = completeOne(false);
        }
        for (auto& n : nodes_) {
            if (n.isContainer) continue;
            const Rect f = n.view->frame();
            if (!n.h.resolved()) keepFrame(n.h, f.minX(), f.width());
            if (!n.v.resolved()) keepFrame(n.v, f.minY(), f.height());
        }
        enforceInequalities();
    }

    void apply() {
        for (auto& n : nodes_) {
            // A view that no rule names keeps its frame, although solve() has filled in its axes.
            if (n.isContainer || !n.touched || !n.h.resolved() || !n.v.resolved()) continue;
            n.view->frame.set(Rect(*n.h.get(Slot::Min), *n.v.get(Slot::Min), *n.h.get(Slot::Size), *n.v.get(Slot::Size)));
        }
    }

    // Empty when neither the caller nor a rule fixed the size. If a subview's bottom is 70 and
    // equals the container's bottom minus 10, the container's max becomes 80 and, with min 0, its
    // height is 80.
    std::optional<double> containerSize(bool horizontalAxis) const {
        const Axis& a = horizontalAxis ? nodes_[0].h : nodes_[0].v;
        return a.get(Slot::Size);
    }

private:
    struct Term {
        std::size_t node;
        LayoutAttribute attribute;
    };
    struct Rule {
        std::optional<Term> lhs;
        std::optional<Term> rhs;  // nothing: a constant
        LayoutRelation relation;
        double multiplier;
        double constant;
    };

    void gather(const View& container) {
        std::vector<std::shared_ptr<LayoutConstraint>> found;
        for (const auto& n : nodes_) {
            for (const auto& c : n.view->constraints()) {
                if (!c->isActive()) continue;
                if (n.isContainer) {
                    // The container's own size rules belong to its superview's layout.
                    if (!c->hasSecondItem() || !index_.count(c->secondItem()) || c->secondItem() == &container) continue;
                } else if (c->hasSecondItem() && !index_.count(c->secondItem())) {
                    continue;
                }
                found.push_back(c);
            }
        }
        // Axis::set() keeps the first value, so this order settles conflicts between rules that
        // are ready in the same pass.
        std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
            if (a->priority() != b->priority()) return a->priority() > b->priority();
            return a->order() < b->order();
        });
        for (const auto& c : found) {
            Rule r;
            r.lhs = Term{index_.at(c->firstItem()), c->firstAttribute()};
            if (c->hasSecondItem()) r.rhs = Term{index_.at(c->secondItem()), c->secondAttribute()};
            r.relation = c->relation();
            r.multiplier = c->multiplier();
            r.constant = c->constant();
            // Both ends are marked, for inequalities too, so a view named just as the second item
            // also gets its solved frame.
            nodes_[r.lhs->node].touched = true;
            if (r.rhs) nodes_[r.rhs->node].touched = true;
            (r.relation == LayoutRelation::Equal ? equalities_ : inequalities_).push_back(r);
        }
    }

    Axis& axis(const Term& t) { return horizontal(t.attribute) ? nodes_[t.node].h : nodes_[t.node].v; }
    std::optional<double> value(const Term& t) { return axis(t).get(slotOf(t.attribute)); }

    bool propagate() {
        bool any = false;
        bool changed = true;
        while (changed) {
            changed = false;
            for (const auto& r : equalities_) {
                const auto lv = value(*r.lhs);
                // A constant rule reads its right side as 0, so a width fixed at 120 comes out as
                // multiplier * 0 + 120.
                const std::optional<double> rv = r.rhs ? value(*r.rhs) : std::optional<double>(0.0);
                if (!lv && rv) {
                    changed |= axis(*r.lhs).set(slotOf(r.lhs->attribute), r.multiplier * *rv + r.constant);
                } else if (lv && !rv && r.rhs && r.multiplier != 0) {
                    // Runs the rule backwards: 70 = 1 * x - 10 gives x = 80. A multiplier of 0
                    // cannot be inverted, hence the test above.
                    changed |= axis(*r.rhs).set(slotOf(r.rhs->attribute), (*lv - r.constant) / r.multiplier);
                }
            }
            any |= changed;
        }
        return any;
    }

    // Places one axis that has a single fact with the view's fitting size.
    bool completeOne(bool horizontalAxis) {
        for (auto& n : nodes_) {
            if (n.isContainer) continue;
            Axis& a = horizontalAxis ? n.h : n.v;
            if (a.facts() != 1) continue;
            const Rect f = n.view->frame();
            if (a.size) {
                a.min = horizontalAxis ? f.minX() : f.minY();
                return true;
            }
            const double width = n.h.resolved() ? *n.h.get(Slot::Size) : 0;
            a.size = fitted(*n.view, horizontalAxis, width, horizontalAxis ? f.width() : f.height());
            return true;
        }
        return false;
    }

    static double fitted(const View& view, bool horizontalAxis, double width, double current) {
        const Size intrinsic = view.intrinsicContentSize();
        const double own = horizontalAxis ? intrinsic.width : intrinsic.height;
        const Size fit = view.sizeThatFits({horizontalAxis ? 0 : width, 0});
        const double fitValue = horizontalAxis ? fit.width : fit.height;
        // A negative intrinsic size means the view has none in this direction; a fitting size of 0
        // then says nothing, and the current size is kept.
        if (own >= 0 || fitValue > 0) return fitValue;
        return current;
    }

    static void keepFrame(Axis& a, double origin, double size) {
        if (a.facts() == 0) {
            a.min = origin;
            a.size = size;
        } else if (!a.resolved()) {
            if (!a.size) a.size = size;
            else a.min = origin;
        }
    }

    void enforceInequalities() {
        // A single pass in sorted order, in which a rule sees the axes as earlier corrections left
        // them.
        for (const auto& r : inequalities_) {
            Term target = *r.lhs;
            LayoutRelation rel = r.relation;
            double m = r.multiplier, c = r.constant;
            std::optional<Term> other = r.rhs;
            // Bring the subview to the left-hand side: container rel m*sub + c.
            if (nodes_[target.node].isContainer && other && !nodes_[other->node].isContainer && m != 0) {
                std::swap(target, *other);
                // Turns container.right >= 1 * sub.right + 10 into sub.right <= container.right -
                // 10. The constant is converted first because it needs the old multiplier.
                c = -c / m;
                m = 1 / m;
                // Swapping sides reverses the relation; dividing by a negative multiplier reverses
                // it again, so in that case it stands.
                if (m > 0) rel = rel == LayoutRelation::GreaterOrEqual ? LayoutRelation::LessOrEqual : LayoutRelation::GreaterOrEqual;
            }
            if (nodes_[target.node].isContainer) continue;
            Axis& a = axis(target);
            if (!a.resolved()) continue;
            const auto lv = value(target);
            const std::optional<double> rv = other ? value(*other) : std::optional<double>(0.0);
            if (!lv || !rv) continue;
            const double bound = m * *rv + c;
            // The small tolerance keeps rounding error from counting as a violation.
            const bool violated = rel == LayoutRelation::GreaterOrEqual ? *lv < bound - 1e-9 : *lv > bound + 1e-9;
            if (!violated) continue;
            const Slot s = slotOf(target.attribute);
            // An edge moves the view unless the opposite edge is pinned.
            const bool keepSize = !((s == Slot::Min && a.max) || (s == Slot::Max && a.min));
            // With left 10 and width 50, a limit of right <= 40 shrinks the width to 30. Had
            // centre and width placed the view, it would slide to left -10 instead.
            a.force(s, bound, keepSize);
        }
    }

    std::vector<Node> nodes_;
    std::map<const View*, std::size_t> index_;
    std::vector<Rule> equalities_;
    std::vector<Rule> inequalities_;
};

}  // namespace

void LayoutEngine::layoutTree(View& root) {
    root.layout();
    auto subviews = root.subviews();
    for (auto& sub : subviews) layoutTree(*sub);
}

void LayoutEngine::layoutSubviews(View& container) {
    if (container.subviews().empty()) return;
    // Views placed by code alone (rows, cells) have no rules to resolve.
    bool anyRule = !container.constraints().empty();
    for (const auto& sub : container.subviews()) anyRule = anyRule || !sub->constraints().empty();
    if (!anyRule) return;
    Solver solver(container, container.frame().size, true, true);
    solver.solve();
    solver.apply();
}

Size LayoutEngine::fittingSize(const View& view, Size proposal) {
    const Size intrinsic = view.intrinsicContentSize();
    if (intrinsic.width >= 0 && intrinsic.height >= 0) return intrinsic;
    if (view.subviews().empty()) {
        return {intrinsic.width >= 0 ? intrinsic.width : 0, intrinsic.height >= 0 ? intrinsic.height : 0};
    }
    // A proposed width of 0 or less leaves the width open, to be deduced like the height.
    const bool knowWidth = proposal.width > 0;
    Solver solver(view, {proposal.width, 0}, knowWidth, false);
    solver.solve();
    // A size the rules leave open falls back to the intrinsic one, or to 0 where that is negative.
    return {knowWidth ? proposal.width : solver.containerSize(true).value_or(std::max(0.0, intrinsic.width)),
            solver.containerSize(false).value_or(std::max(0.0, intrinsic.height))};
}

}  // namespace platform::ui
