/*
 * Measures and places a stack's arranged views. intrinsicContentSize() and sizeThatFits() both
 * rest on contentSize(), while layout() measures each visible entry with naturalSize(), adjusts
 * the lengths along the stack to the distribution and then sets the frames. entries_ holds weak
 * references in stacking order with a gravity each, and ownership stays with the view tree, so
 * readers pass over entries whose view has died or has another superview. The main axis is the
 * width in a row and the height in a column; the cross axis is the other one.
 */
#include "platform/ui/StackView.h"

#include "platform/ui/LayoutConstraint.h"

#include <algorithm>

namespace platform::ui {
namespace {

// The constant of an active fixed-size rule on the view, if it has one.
std::optional<double> fixedDimension(const View& view, LayoutAttribute attribute) {
    for (const auto& c : view.constraints()) {
        if (c->isActive() && !c->hasSecondItem() && c->firstAttribute() == attribute &&
            c->relation() == LayoutRelation::Equal)
            return c->constant();
    }
    return std::nullopt;
}

}  // namespace

StackView::StackView(Orientation o)
    : View({}, AccessibilityRole::Group),
      orientation(this, o, Effect::Layout),
      spacing(this, 8.0, Effect::Layout),
      alignment(this, StackAlignment::Center, Effect::Layout),
      distribution(this, StackDistribution::Fill, Effect::Layout),
      edgeInsets(this, {}, Effect::Layout) {}

// The total count is never less than the Leading count, so the view lands after the last Leading
// one: with Leading, Leading and Trailing entries, index 3 gives position 2.
void StackView::addArrangedSubview(std::shared_ptr<View> view) {
    insertArrangedSubview(std::move(view), entries_.size());
}

void StackView::insertArrangedSubview(std::shared_ptr<View> view, std::size_t index) {
    insertView(std::move(view), index, StackGravity::Leading);
}

void StackView::addView(std::shared_ptr<View> view, StackGravity gravity) {
    const auto count = views(gravity).size();
    insertView(std::move(view), count, gravity);
    distribution.set(StackDistribution::GravityAreas);
}

void StackView::insertView(std::shared_ptr<View> view, std::size_t index, StackGravity gravity) {
    if (!view) return;
    // An earlier entry for the view goes first, so it is never listed twice and the index counts
    // the area without it.
    removeArrangedSubview(*view);
    // `index` counts within the gravity area.
    std::size_t seen = 0;
    auto it = entries_.begin();
    for (; it != entries_.end(); ++it) {
        if (it->gravity != gravity) continue;
        if (seen++ == index) break;
    }
    if (it == entries_.end()) {
        // After the last view of the area.
        auto last = std::find_if(entries_.rbegin(), entries_.rend(), [&](const Entry& e) { return e.gravity == gravity; });
        // base() of the reverse iterator is the position just past the found entry; an area with
        // no views yet starts at the end of the list.
        it = last == entries_.rend() ? entries_.end() : last.base();
    }
    entries_.insert(it, Entry{view, gravity});
    if (view->superview() != this) addSubview(view);
    setNeedsLayout();
    noteChange(Effect::Layout);
}

void StackView::removeArrangedSubview(View& view) {
    // Entries of views that have died are swept out on the way. The view itself stays a subview,
    // no longer arranged.
    std::erase_if(entries_, [&](const Entry& e) {
        auto v = e.view.lock();
        return !v || v.get() == &view;
    });
    noteChange(Effect::Layout);
}

// A view taken out of the tree keeps its entry but is left out here; added back as a plain
// subview, it shows up at its old position.
std::vector<View*> StackView::arrangedSubviews() const {
    std::vector<View*> out;
    for (const auto& e : entries_)
        if (auto v = e.view.lock(); v && v->superview() == this) out.push_back(v.get());
    return out;
}

std::vector<View*> StackView::views(StackGravity gravity) const {
    std::vector<View*> out;
    for (const auto& e : entries_)
        if (auto v = e.view.lock(); v && v->superview() == this && e.gravity == gravity) out.push_back(v.get());
    return out;
}

void StackView::setCustomSpacing(double s, const View& after) {
    customSpacing_[&after] = s;
    noteChange(Effect::Layout);
}

std::vector<std::pair<View*, StackGravity>> StackView::visibleEntries() const {
    std::vector<std::pair<View*, StackGravity>> out;
    for (const auto& e : entries_) {
        auto v = e.view.lock();
        if (v && v->superview() == this && !v->hidden()) out.emplace_back(v.get(), e.gravity);
    }
    return out;
}

double StackView::gapAfter(const View* view) const {
    if (auto it = customSpacing_.find(view); it != customSpacing_.end()) return it->second;
    return spacing();
}

// Fixed dimensions override what the view asks for, and with both fixed it is not measured at all.
// A column proposes the fixed width or else the cross proposal, so a view 100 wide by rule is
// asked for its height at width 100; a row proposes 0.
Size StackView::naturalSize(const View& view, double crossProposal) const {
    const bool row = orientation() == Orientation::Horizontal;
    const auto fixedW = fixedDimension(view, LayoutAttribute::Width);
    const auto fixedH = fixedDimension(view, LayoutAttribute::Height);
    double proposalWidth = row ? 0 : (fixedW ? *fixedW : crossProposal);
    Size fit = (fixedW && fixedH) ? Size{*fixedW, *fixedH} : view.sizeThatFits({proposalWidth, 0});
    if (fixedW) fit.width = *fixedW;
    if (fixedH) fit.height = *fixedH;
    return fit;
}

// Lengths and the gaps between visible views add up along the stack, and the largest extent counts
// across it. In a column, heights 20 and 30 with spacing 8 and insets of 10 above and below give
// 78.
Size StackView::contentSize(double crossAvailable) const {
    const bool row = orientation() == Orientation::Horizontal;
    const auto entries = visibleEntries();
    double main = 0, cross = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const Size s = naturalSize(*entries[i].first, crossAvailable);
        main += row ? s.width : s.height;
        cross = std::max(cross, row ? s.height : s.width);
        if (i + 1 < entries.size()) main += gapAfter(entries[i].first);
    }
    const EdgeInsets e = edgeInsets();
    return row ? Size{main + e.left + e.right, cross + e.top + e.bottom}
               : Size{cross + e.left + e.right, main + e.top + e.bottom};
}

Size StackView::intrinsicContentSize() const { return contentSize(0); }

Size StackView::sizeThatFits(Size proposal) const {
    const EdgeInsets e = edgeInsets();
    const bool row = orientation() == Orientation::Horizontal;
    // Only a column takes up a proposed width: 200 with insets of 10 on each side measures the
    // views at 180, and the answer is 200 wide whatever they need.
    const double crossAvailable = (!row && proposal.width > 0) ? proposal.width - e.left - e.right : 0;
    Size s = contentSize(crossAvailable);
    if (!row && proposal.width > 0) s.width = proposal.width;
    return s;
}

void StackView::layout() {
    const bool row = orientation() == Orientation::Horizontal;
    const EdgeInsets e = edgeInsets();
    const Rect area = bounds().inset(e);
    const double mainLength = row ? area.width() : area.height();
    const double crossLength = row ? area.height() : area.width();
    const auto entries = visibleEntries();
    if (entries.empty()) return;

    std::vector<Size> natural;
    std::vector<double> lengths;
    double gaps = 0, total = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        natural.push_back(naturalSize(*entries[i].first, alignment() == StackAlignment::Fill ? crossLength : 0));
        lengths.push_back(row ? natural.back().width : natural.back().height);
        total += lengths.back();
        if (i + 1 < entries.size()) gaps += gapAfter(entries[i].first);
    }

    const auto dist = distribution();
    if (dist == StackDistribution::FillEqually) {
        // Three views in 316 with spacing 8 get (316 - 16) / 3 = 100 each; gaps wider than the
        // stack give 0, not a negative length.
        const double each = std::max(0.0, (mainLength - gaps) / static_cast<double>(entries.size()));
        std::fill(lengths.begin(), lengths.end(), each);
    } else if (dist == StackDistribution::Fill && mainLength - gaps - total > 0) {
        // The first view without a size of its own takes what is left.
        for (std::size_t i = 0; i < entries.size(); ++i) {
            // A negative intrinsic metric means no size of its own. In a length of 300 with one
            // gap of 8 and a fixed view of 50, a flexible view measured at 0 grows to 242. If none
            // is flexible, the space stays empty at the end.
            const Size intrinsic = entries[i].first->intrinsicContentSize();
            const bool flexible = (row ? intrinsic.width : intrinsic.height) < 0 &&
                                  !fixedDimension(*entries[i].first, row ? LayoutAttribute::Width : LayoutAttribute::Height);
            if (flexible) {
                lengths[i] += mainLength - gaps - total;
                break;
            }
        }
    }

    auto place = [&](std::size_t i, double mainOffset) {
        View& v = *entries[i].first;
        double crossSize = row ? natural[i].height : natural[i].width;
        double crossOffset = 0;
        switch (alignment()) {
            case StackAlignment::Fill: crossSize = crossLength; break;
            case StackAlignment::Leading: break;
            case StackAlignment::Center: crossOffset = (crossLength - crossSize) / 2; break;
            case StackAlignment::Trailing: crossOffset = crossLength - crossSize; break;
        }
        if (!row && alignment() != StackAlignment::Fill) {
            // A column's views wrap their text to the column's width at most.
            crossSize = std::min(crossSize, crossLength);
        }
        v.frame.set(row ? Rect(area.minX() + mainOffset, area.minY() + crossOffset, lengths[i], crossSize)
                        : Rect(area.minX() + crossOffset, area.minY() + mainOffset, crossSize, lengths[i]));
    };

    if (dist != StackDistribution::GravityAreas) {
        double offset = 0;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            place(i, offset);
            offset += lengths[i] + (i + 1 < entries.size() ? gapAfter(entries[i].first) : 0);
        }
        return;
    }
    // Gravity areas: leading views from the start, trailing ones packed to the
    // end, centre ones in the middle.
    auto run = [&](StackGravity g) {
        // Gaps count only between views of the same area, so the last view's gap is not part of
        // the length.
        std::vector<std::size_t> idx;
        for (std::size_t i = 0; i < entries.size(); ++i)
            if (entries[i].second == g) idx.push_back(i);
        double length = 0;
        for (std::size_t k = 0; k < idx.size(); ++k)
            length += lengths[idx[k]] + (k + 1 < idx.size() ? gapAfter(entries[idx[k]].first) : 0);
        return std::make_pair(idx, length);
    };
    for (auto g : {StackGravity::Leading, StackGravity::Center, StackGravity::Trailing}) {
        auto [idx, length] = run(g);
        // With a length of 300, a centre run of 100 starts at 100 and a trailing run of 100 at
        // 200.
        double offset = g == StackGravity::Leading ? 0 : g == StackGravity::Center ? (mainLength - length) / 2 : mainLength - length;
        for (std::size_t k = 0; k < idx.size(); ++k) {
            place(idx[k], offset);
            offset += lengths[idx[k]] + gapAfter(entries[idx[k]].first);
        }
    }
}

}  // namespace platform::ui
