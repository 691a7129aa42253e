/*
 * Flattens a view tree into a list of focusable views, groups them into lines by their place in
 * the window, and sorts each line by direction. The list is a snapshot of plain pointers taken in
 * the constructor, so the views must outlive the loop and a changed layout needs a new one.
 * Stepping forwards or backwards tries the explicit nextKeyView links first and then wraps round
 * the list.
 */
#include "platform/ui/KeyViewLoop.h"

#include "platform/ui/View.h"

#include <algorithm>

namespace platform::ui {
namespace {

struct Placed {
    View* view;
    Rect frame;
};

// Adds the descendants but not `view` itself, which is why the constructor adds the root
// separately. A hidden view cuts off its whole subtree.
void collect(const View& view, std::vector<Placed>& out) {
    if (view.hidden()) return;
    for (const auto& sub : view.subviews()) {
        if (sub->canBecomeKeyView()) out.push_back({sub.get(), sub->frameInWindow()});
        collect(*sub, out);
    }
}

// Views whose middle lies within the vertical extent of a line share it.
std::vector<std::vector<Placed>> lines(std::vector<Placed> placed) {
    // Sorting by top edge first means a line's first view has its smallest top, so only the bottom
    // needs extending below.
    std::stable_sort(placed.begin(), placed.end(), [](const Placed& a, const Placed& b) { return a.frame.minY() < b.frame.minY(); });
    std::vector<std::vector<Placed>> out;
    double top = 0, bottom = 0;
    for (const auto& p : placed) {
        const double middle = p.frame.midY();
        // With a first view at 0 to 20, one at 4 to 24 has its middle at 14 and joins, moving the
        // bottom to 24; one at 22 to 42 has its middle at 32 and starts a new line.
        if (out.empty() || middle < top || middle > bottom) {
            out.emplace_back();
            top = p.frame.minY();
            bottom = p.frame.maxY();
        } else {
            bottom = std::max(bottom, p.frame.maxY());
        }
        out.back().push_back(p);
    }
    return out;
}

}  // namespace

KeyViewLoop::KeyViewLoop(const View& root, LayoutDirection direction) {
    std::vector<Placed> placed;
    if (root.canBecomeKeyView()) placed.push_back({const_cast<View*>(&root), root.frameInWindow()});
    collect(root, placed);
    const bool rightToLeft = direction == LayoutDirection::RightToLeft;
    for (auto& line : lines(std::move(placed))) {
        std::stable_sort(line.begin(), line.end(), [rightToLeft](const Placed& a, const Placed& b) {
            return rightToLeft ? a.frame.maxX() > b.frame.maxX() : a.frame.minX() < b.frame.minX();
        });
        for (const auto& p : line) views_.push_back(p.view);
    }
}

long KeyViewLoop::indexOf(const View* view) const {
    const auto it = std::find(views_.begin(), views_.end(), view);
    return it == views_.end() ? -1 : static_cast<long>(it - views_.begin());
}

View* KeyViewLoop::next(const View* from) const {
    if (views_.empty()) return nullptr;
    if (from) {
        // An explicit link counts only while its target is in the same window and can take the
        // focus; otherwise the reading order decides.
        if (View* chosen = from->nextKeyView(); chosen && chosen->window() == from->window() && chosen->canBecomeKeyView())
            return chosen;
    }
    const long i = indexOf(from);
    return views_[static_cast<std::size_t>(i < 0 ? 0 : (i + 1) % static_cast<long>(views_.size()))];
}

View* KeyViewLoop::previous(const View* from) const {
    if (views_.empty()) return nullptr;
    if (from) {
        // Undoes an explicit link; if several views point to `from`, the first in reading order
        // wins.
        for (View* v : views_)
            if (v->nextKeyView() == from) return v;
    }
    const long n = static_cast<long>(views_.size());
    const long i = indexOf(from);
    // Adding n keeps the dividend from going negative at index 0: with three views, (0 + 3 - 1) %
    // 3 is 2, the last.
    return views_[static_cast<std::size_t>(i < 0 ? n - 1 : (i + n - 1) % n)];
}

}  // namespace platform::ui
