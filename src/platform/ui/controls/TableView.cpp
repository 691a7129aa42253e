/*
 * Builds and runs the table around two parallel arrays, rows_ and heights_, which reloadData fills
 * together and which layout, hit testing and sizing then read by row index. Clicks, arrow keys and
 * code all select through selectRows and applySelection, which keeps the row views' flags in step
 * with selectedRows; clicks and keys ask shouldSelect first. New columns or data get their cells
 * at the next reloadData.
 */
#include "platform/ui/controls/TableView.h"

#include "platform/ui/controls/ScrollView.h"
#include "platform/ui/controls/TextField.h"

#include <algorithm>
#include <numeric>
#include <set>

namespace platform::ui {

TableRowView::TableRowView(long row) : View({}, AccessibilityRole::Row), selected(this, false), row_(row) {}

std::string TableRowView::accessibilityName() const {
    if (auto label = accessibilityLabel(); !label.empty()) return label;
    return accessibilityNameOfContents();
}

// Searches the ancestors for the owning table and clicks without modifiers, so an accepted press
// replaces the selection. False outside a table or when the click is not taken.
bool TableRowView::accessibilityPerformPress() {
    for (View* v = superview(); v; v = v->superview())
        if (auto* table = dynamic_cast<TableView*>(v)) return table->clickRow(row_);
    return false;
}

TableView::TableView()
    : Control({}, AccessibilityRole::Table),
      rowHeight(this, 24.0, Effect::Layout),
      allowsMultipleSelection(this, false),
      allowsEmptySelection(this, true),
      usesAlternatingRowBackgroundColors(this, false),
      selectedRows(this, {}) {}

void TableView::addColumn(TableColumn column) {
    columns_.push_back(std::move(column));
    noteChange(Effect::Layout);
}

long TableView::columnIndex(const std::string& identifier) const {
    for (std::size_t i = 0; i < columns_.size(); ++i)
        if (columns_[i].identifier == identifier) return static_cast<long>(i);
    return -1;
}

// A negative count is raised to 0, because reloadData casts the result to an unsigned size for
// reserve.
long TableView::dataRowCount() {
    auto* source = dataSource();
    return source ? std::max(0L, source->numberOfRows(*this)) : 0;
}

Value TableView::objectValueFor(const TableColumn* column, long row) {
    auto* source = dataSource();
    return source ? source->objectValue(*this, column, row) : Value{};
}

std::shared_ptr<View> TableView::labelFor(const Value& value) {
    std::string text;
    if (const auto* s = value.stringValue()) text = *s;
    else if (!value.isNull()) text = value.description();
    auto label = TextField::label(std::move(text));
    return label;
}

std::shared_ptr<View> TableView::makeCell(const TableColumn* column, long row) {
    if (auto* d = delegate())
        if (auto v = d->viewFor(*this, column, row)) return v;
    return labelFor(objectValueFor(column, row));
}

bool TableView::shouldSelect(long row) {
    auto* d = delegate();
    return !d || d->shouldSelectRow(*this, row);
}

void TableView::notifySelectionChanged() {
    if (auto* d = delegate()) d->selectionDidChange(*this);
    selectionDidChange.emit();
}

double TableView::delegateHeightOfRow(long row) {
    auto* d = delegate();
    return d ? d->heightOfRow(*this, row) : -1;
}

// Zero is a valid height; a negative answer falls back to rowHeight. reloadData stores the result,
// and the geometry methods read the stored value instead of asking again.
double TableView::heightOf(long row) {
    const double h = delegateHeightOfRow(row);
    return h >= 0 ? h : rowHeight();
}

void TableView::reloadData() {
    platform::assertMainThread("ui::TableView::reloadData");
    // From here numberOfRows() counts the rows made so far: it is 0 while the source is asked for
    // its count and grows as cells are made.
    for (auto& r : rows_) r->removeFromSuperview();
    rows_.clear();
    heights_.clear();
    const long count = dataRowCount();
    rows_.reserve(static_cast<std::size_t>(count));
    for (long row = 0; row < count; ++row) {
        auto rv = std::make_shared<TableRowView>(row);
        if (columns_.empty()) {
            rv->addSubview(makeCell(nullptr, row));
        } else {
            for (const auto& c : columns_) rv->addSubview(makeCell(&c, row));
        }
        heights_.push_back(heightOf(row));
        addSubview(rv);
        rows_.push_back(std::move(rv));
    }
    // Rows past the new end are dropped: {1, 4} reloaded with 3 rows becomes {1}. The comparison
    // must come before kept is moved. The selection is applied even when unchanged, because the
    // new row views start unselected.
    std::vector<long> kept;
    for (long r : selectedRows())
        if (r < count) kept.push_back(r);
    const bool changed = kept != selectedRows();
    applySelection(std::move(kept));
    if (changed) notifySelectionChanged();
    noteChange(Effect::Layout);
}

TableRowView* TableView::rowView(long row) const {
    return row >= 0 && row < numberOfRows() ? rows_[static_cast<std::size_t>(row)].get() : nullptr;
}

View* TableView::viewAt(long row, long column) const {
    auto* rv = rowView(row);
    if (!rv || column < 0 || static_cast<std::size_t>(column) >= rv->subviews().size()) return nullptr;
    return rv->subviews()[static_cast<std::size_t>(column)].get();
}

Rect TableView::rectOfRow(long row) const {
    if (row < 0 || row >= numberOfRows()) return {};
    double y = 0;
    for (long r = 0; r < row; ++r) y += heights_[static_cast<std::size_t>(r)];
    return {0, y, frame().width(), heights_[static_cast<std::size_t>(row)]};
}

// Only y counts, and a row owns its top edge but not its bottom: with heights 24 and 30, y = 24
// falls in row 1 and y = 54 gives -1.
long TableView::rowAt(Point p) const {
    double y = 0;
    for (long r = 0; r < numberOfRows(); ++r) {
        const double h = heights_[static_cast<std::size_t>(r)];
        if (p.y >= y && p.y < y + h) return r;
        y += h;
    }
    return -1;
}

long TableView::selectedRow() const {
    const auto rows = selectedRows();
    return rows.empty() ? -1 : rows.front();
}

// Sorting and removing repeats turns {3, 1, 3} into {1, 3}, which lets selectedRow() take the
// front as the lowest row. Range checks and reporting are left to the callers.
void TableView::applySelection(std::vector<long> rows) {
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    const std::set<long> chosen(rows.begin(), rows.end());
    for (auto& rv : rows_) rv->selected.set(chosen.count(rv->row()) != 0);
    selectedRows.set(std::move(rows));
}

void TableView::selectRows(std::vector<long> rows, bool extend) {
    platform::assertMainThread("ui::TableView::selectRows");
    // Invalid rows go first, so single selection keeps the first valid row in the caller's order:
    // {9, 2, 0} in a table of 5 rows leaves 2. Extending forms a union, so naming a selected row
    // again does not deselect it.
    std::erase_if(rows, [this](long r) { return r < 0 || r >= numberOfRows(); });
    if (extend && allowsMultipleSelection()) {
        auto current = selectedRows();
        rows.insert(rows.end(), current.begin(), current.end());
    } else if (!allowsMultipleSelection() && rows.size() > 1) {
        rows.resize(1);
    }
    auto before = selectedRows();
    applySelection(std::move(rows));
    if (selectedRows() != before) notifySelectionChanged();
}

void TableView::deselectAll() {
    if (!allowsEmptySelection() || selectedRows().empty()) return;
    applySelection({});
    notifySelectionChanged();
}

bool TableView::clickRow(long row, unsigned modifiers) {
    platform::assertMainThread("ui::TableView::clickRow");
    if (!isEffectivelyEnabled() || row < 0 || row >= numberOfRows()) return false;
    // Set before the action is sent, so its handler can read the row; both happen even when the
    // delegate refuses the selection. Command and Shift alike add just this row, not a range.
    clickedRow_ = row;
    if (shouldSelect(row)) {
        const bool extend = (modifiers & (CommandKey | ShiftKey)) != 0 && allowsMultipleSelection();
        selectRows({row}, extend);
    }
    sendAction();
    return true;
}

void TableView::scrollRowToVisible(long row) {
    const Rect r = rectOfRow(row);
    for (View* v = superview(); v; v = v->superview()) {
        if (auto* scroll = dynamic_cast<ScrollView*>(v)) {
            // The row's rectangle is in table coordinates and must be shifted by the table's
            // offset within the document: with an offset of 40, a row at y = 48 is scrolled to as
            // y = 88. Without a document view the shift is zero.
            const Point origin = convertToWindow({0, 0});
            const Point docOrigin = scroll->documentView() ? scroll->documentView()->convertToWindow({0, 0}) : origin;
            scroll->scrollRectToVisible(r.offsetBy(origin.x - docOrigin.x, origin.y - docOrigin.y));
            return;
        }
    }
}

Size TableView::intrinsicContentSize() const {
    double w = 0;
    for (const auto& c : columns_) w += c.width;
    const double h = std::accumulate(heights_.begin(), heights_.end(), 0.0);
    return {columns_.empty() ? kNoIntrinsicMetric : w, h};
}

Size TableView::sizeThatFits(Size proposal) const {
    Size s = intrinsicContentSize();
    if (proposal.width > 0) s.width = proposal.width;
    else if (s.width < 0) s.width = frame().width();
    return s;
}

void TableView::layout() {
    const double width = frame().width();
    double y = 0;
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        auto& rv = rows_[i];
        const double h = heights_[i];
        rv->frame.set({0, y, width, h});
        const double indent = rowIndentation(rv->row());
        double x = indent;
        const auto& cells = rv->subviews();
        for (std::size_t c = 0; c < cells.size(); ++c) {
            const bool last = c + 1 == cells.size();
            // The first cell gives up the indent so later columns stay aligned, and the last one
            // fills the remaining width. With columns 100 and 80, indent 16 and width 300, the
            // cells are x = 16, width 84 and x = 100, width 200. The std::min keeps the index
            // valid when a row has more cells than there are columns.
            double w = columns_.empty() ? width - indent : columns_[std::min(c, columns_.size() - 1)].width - (c == 0 ? indent : 0);
            if (last) w = std::max(0.0, width - x);
            cells[c]->frame.set({x, 0, std::max(0.0, w), h});
            x += w;
        }
        y += h;
    }
}

bool TableView::keyDown(const Event& event) {
    if (!isEffectivelyEnabled() || numberOfRows() == 0) return false;
    const long current = selectedRow();
    long step = 0;
    if (event.key == Key::Down) step = 1;
    else if (event.key == Key::Up) step = -1;
    else return false;
    // A row the delegate refuses (a separator) is passed over, so the keys
    // never get stuck in front of it.
    long row = current < 0 ? 0 : current + step;
    while (row >= 0 && row < numberOfRows() && row != current && !shouldSelect(row)) row += step;
    // With no acceptable row in that direction, the key is still consumed and the selection stays.
    // When nothing was selected, the search began at row 0 for either key.
    if (row < 0 || row >= numberOfRows() || row == current) return true;
    selectRow(row);
    scrollRowToVisible(row);
    return true;
}

bool TableView::mouseDown(const Event& event) {
    const long row = rowAt(convertFromWindow(event.location));
    if (row < 0) return false;
    return clickRow(row, event.modifiers);
}

}  // namespace platform::ui
