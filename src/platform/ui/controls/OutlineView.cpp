/*
 * Turns a tree from the data source into table rows. dataRowCount walks the expanded items depth
 * first into visible_, and the row hooks then look up item and level there by row number.
 * Expanding or collapsing changes expanded_ and reloads, so row numbers hold only until the next
 * reload, while items stay valid as keys.
 */
#include "platform/ui/controls/OutlineView.h"

#include "platform/ui/Application.h"

namespace platform::ui {

OutlineView::OutlineView() : indentationPerLevel(this, 16.0, Effect::Layout) {
    accessibilityRole.set(AccessibilityRole::Outline);
}

void OutlineView::flatten(OutlineItem parent, long level) {
    auto* s = source();
    if (!s || level > 64) return;  // a cyclic tree stops here
    const long n = s->numberOfChildren(*this, parent);
    for (long i = 0; i < n; ++i) {
        OutlineItem item = s->child(*this, i, parent);
        visible_.emplace_back(item, level);
        // An item can stay in expanded_ after it stops being expandable; asking again keeps its
        // children out of the rows.
        if (expanded_.count(item) && s->isExpandable(*this, item)) flatten(item, level + 1);
    }
}

long OutlineView::dataRowCount() {
    // Starts afresh on each count: with root items A (expanded, one child B) and C, visible_
    // becomes A 0, B 1, C 0 and the count is 3.
    visible_.clear();
    flatten(nullptr, 0);
    return static_cast<long>(visible_.size());
}

void OutlineView::reloadData() { TableView::reloadData(); }

std::shared_ptr<View> OutlineView::makeCell(const TableColumn* column, long row) {
    OutlineItem item = itemAtRow(row);
    if (auto d = outlineDelegate_.lock())
        if (auto v = d->viewFor(*this, column, item)) return v;
    auto* s = source();
    return labelFor(s ? s->objectValue(*this, column, item) : Value{});
}

double OutlineView::rowIndentation(long row) const { return static_cast<double>(levelForRow(row)) * indentationPerLevel(); }

double OutlineView::delegateHeightOfRow(long row) {
    auto d = outlineDelegate_.lock();
    return d ? d->heightOfItem(*this, itemAtRow(row)) : -1;
}

bool OutlineView::shouldSelect(long row) {
    auto d = outlineDelegate_.lock();
    return !d || d->shouldSelectItem(*this, itemAtRow(row));
}

void OutlineView::notifySelectionChanged() {
    if (auto d = outlineDelegate_.lock()) d->selectionDidChange(*this);
    selectionDidChange.emit();
}

void OutlineView::expandItem(OutlineItem item, bool expandChildren) {
    auto* s = source();
    // The root is always expanded and is never an item of the data source.
    if (!s || !item || !s->isExpandable(*this, item)) return;
    // Inserted before the children are visited, so that a cycle leading back to this item finds it
    // expanded and the recursion ends.
    expanded_.insert(item);
    if (expandChildren) {
        const long n = s->numberOfChildren(*this, item);
        for (long i = 0; i < n; ++i) {
            OutlineItem c = s->child(*this, i, item);
            if (!expanded_.count(c)) expandItem(c, true);
        }
    }
    reloadData();
}

void OutlineView::collapseItem(OutlineItem item) {
    // Only this item is forgotten. Expanded descendants stay in expanded_ and show their children
    // again when it is reopened.
    if (expanded_.erase(item)) reloadData();
}

bool OutlineView::isItemExpandable(OutlineItem item) {
    auto* s = source();
    return s && item && s->isExpandable(*this, item);
}

bool OutlineView::keyDown(const Event& event) {
    if (event.modifiers != NoModifier || (event.key != Key::Left && event.key != Key::Right)) return TableView::keyDown(event);
    if (!isEffectivelyEnabled()) return false;
    bool mirrored = false;
    if (auto* app = Application::current()) mirrored = app->layoutDirection() == LayoutDirection::RightToLeft;
    const OutlineItem item = selectedItem();
    // In a right-to-left layout Right collapses and Left expands. With no row selected the item is
    // null: expandItem refuses it, and collapseItem finds nothing to erase, as null is never
    // inserted.
    if ((event.key == Key::Right) != mirrored) expandItem(item);
    else collapseItem(item);
    return true;
}

OutlineItem OutlineView::itemAtRow(long row) const {
    return row >= 0 && static_cast<std::size_t>(row) < visible_.size() ? visible_[static_cast<std::size_t>(row)].first : nullptr;
}

long OutlineView::rowForItem(OutlineItem item) const {
    for (std::size_t i = 0; i < visible_.size(); ++i)
        if (visible_[i].first == item) return static_cast<long>(i);
    return -1;
}

long OutlineView::levelForRow(long row) const {
    return row >= 0 && static_cast<std::size_t>(row) < visible_.size() ? visible_[static_cast<std::size_t>(row)].second : -1;
}

}  // namespace platform::ui
