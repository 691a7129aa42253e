/*
 * Shows a data source's items as cells flowing in rows, section by section, and keeps a selection
 * of index paths. reloadData() rebuilds the cells, itemFrames() works out their places for both
 * layout() and sizeThatFits(), and mouse, arrow keys and accessibility presses all select through
 * clickItem(). Cells are handled everywhere in the same order, sections first and items within
 * them, and both layout and keyboard movement depend on that order.
 */
#include "platform/ui/controls/CollectionView.h"

#include "platform/ui/Application.h"

#include <algorithm>
#include <cmath>

namespace platform::ui {

CollectionCellView::CollectionCellView(IndexPath path) : View({}, AccessibilityRole::Cell), selected(this, false), path_(path) {}

std::string CollectionCellView::accessibilityName() const {
    if (auto label = accessibilityLabel(); !label.empty()) return label;
    return accessibilityNameOfContents();
}

bool CollectionCellView::accessibilityPerformPress() {
    // Climbs to the nearest enclosing collection and clicks there, so a press passes the same
    // enabled, selectable and delegate checks as the mouse.
    for (View* v = superview(); v; v = v->superview())
        if (auto* collection = dynamic_cast<CollectionView*>(v)) return collection->clickItem(path_);
    return false;
}

CollectionView::CollectionView()
    : Control({}, AccessibilityRole::List),
      itemSize(this, Size{100, 100}, Effect::Layout),
      interitemSpacing(this, 8.0, Effect::Layout),
      lineSpacing(this, 8.0, Effect::Layout),
      sectionInset(this, EdgeInsets{}, Effect::Layout),
      selectable(this, true),
      allowsMultipleSelection(this, false),
      selection(this, {}) {}

void CollectionView::reloadData() {
    platform::assertMainThread("ui::CollectionView::reloadData");
    // The old cells must leave the view tree before sections_ is cleared, or they would stay
    // behind as subviews that the collection no longer tracks.
    for (auto& s : sections_)
        for (auto& c : s) c->removeFromSuperview();
    sections_.clear();
    auto source = dataSource_.lock();
    if (source) {
        // Negative counts from the source are treated as zero. If the source is gone, this whole
        // block is skipped and the collection ends up empty.
        const long sections = std::max(0L, source->numberOfSections(*this));
        for (long s = 0; s < sections; ++s) {
            std::vector<std::shared_ptr<CollectionCellView>> cells;
            const long n = std::max(0L, source->numberOfItems(*this, s));
            for (long i = 0; i < n; ++i) {
                auto cell = std::make_shared<CollectionCellView>(IndexPath{s, i});
                // An item without a view still gets its cell, so indexes, layout and selection
                // stay in step with the source's counts.
                if (auto v = source->itemView(*this, {s, i})) {
                    cell->addSubview(v);
                    LayoutConstraint::activate(edgesPinned(v, cell));
                }
                addSubview(cell);
                cells.push_back(std::move(cell));
            }
            sections_.push_back(std::move(cells));
        }
    }
    // The selection survives by position, not by content. With five items left in section 0, path
    // {0, 5} is dropped while {0, 2} stays selected, whatever item is now there. Neither the
    // delegate nor the action is told.
    std::set<IndexPath> kept;
    for (const auto& p : selection())
        if (cell(p)) kept.insert(p);
    applySelection(kept);
    noteChange(Effect::Layout);
}

long CollectionView::numberOfItems(long section) const {
    return section >= 0 && section < numberOfSections() ? static_cast<long>(sections_[static_cast<std::size_t>(section)].size()) : 0;
}

CollectionCellView* CollectionView::cell(IndexPath p) const {
    if (p.section < 0 || p.section >= numberOfSections() || p.item < 0 || p.item >= numberOfItems(p.section)) return nullptr;
    return sections_[static_cast<std::size_t>(p.section)][static_cast<std::size_t>(p.item)].get();
}

// The source's view is the cell's first subview, as added by reloadData(); the result is null for
// an invalid path or an empty cell.
View* CollectionView::itemView(IndexPath p) const {
    auto* c = cell(p);
    return c && !c->subviews().empty() ? c->subviews().front().get() : nullptr;
}

// Keeps the cells' selected flags and the selection property in agreement. The flags are set
// first, so an observer of selection finds the cells already up to date.
void CollectionView::applySelection(const std::set<IndexPath>& paths) {
    for (auto& s : sections_)
        for (auto& c : s) c->selected.set(paths.count(c->indexPath()) != 0);
    selection.set(paths);
}

void CollectionView::selectItems(const std::set<IndexPath>& paths, bool extend) {
    std::set<IndexPath> next = extend && allowsMultipleSelection() ? selection() : std::set<IndexPath>{};
    for (const auto& p : paths)
        if (cell(p)) next.insert(p);
    if (!allowsMultipleSelection() && next.size() > 1) next = {*paths.begin()};
    applySelection(next);
}

void CollectionView::deselectAll() { applySelection({}); }

// Selects on behalf of the user: unlike selectItems(), it asks the delegate first, reports the
// change and sends the action. With single selection, clicking {0, 3} while {0, 1} is selected
// gives didDeselect for {0, 1}, then didSelect for {0, 3}, then the action.
bool CollectionView::clickItem(IndexPath path) {
    if (!isEffectivelyEnabled() || !selectable() || !cell(path)) return false;
    auto d = delegate_.lock();
    if (d && !d->shouldSelect(*this, path)) return false;
    // A copy is needed, since selectItems() replaces the selection that the deselected paths are
    // worked out from.
    const auto before = selection();
    selectItems({path}, allowsMultipleSelection());
    std::set<IndexPath> deselected;
    for (const auto& p : before)
        if (!selection().count(p)) deselected.insert(p);
    if (d && !deselected.empty()) d->didDeselect(*this, deselected);
    if (d) d->didSelect(*this, {path});
    sendAction();
    return true;
}

// Returns one flat list across all sections, in cell order. With width 320, items of 100x100,
// spacings of 8 and no insets, items start at x 0, 108 and 216; the fourth would end at 424, so it
// wraps to x 0, y 108.
std::vector<Rect> CollectionView::itemFrames(double width) const {
    std::vector<Rect> out;
    const Size item = itemSize();
    const EdgeInsets inset = sectionInset();
    double y = 0;
    for (const auto& section : sections_) {
        y += inset.top;
        double x = inset.left;
        double rowBottom = y;
        for (std::size_t i = 0; i < section.size(); ++i) {
            // The first test keeps an item wider than the collection from wrapping endlessly
            // downwards: the first item of a row is placed there whether it fits or not.
            if (x > inset.left && x + item.width > width - inset.right) {
                x = inset.left;
                y = rowBottom + lineSpacing();
            }
            out.push_back({x, y, item.width, item.height});
            rowBottom = y + item.height;
            x += item.width + interitemSpacing();
        }
        // A section without items still takes up its top and bottom insets, because rowBottom
        // starts at y.
        y = rowBottom + inset.bottom;
    }
    return out;
}

Size CollectionView::sizeThatFits(Size proposal) const {
    // A proposal without a positive width falls back to the current frame's width, as rows cannot
    // be broken without one.
    const double width = proposal.width > 0 ? proposal.width : frame().width();
    const auto frames = itemFrames(width);
    double bottom = 0;
    for (const auto& f : frames) bottom = std::max(bottom, f.maxY());
    return {width, bottom + sectionInset().bottom};
}

void CollectionView::layout() {
    const auto frames = itemFrames(frame().width());
    std::size_t k = 0;
    // k runs through the flat list in the same nesting order in which itemFrames() filled it;
    // changing one loop without the other would give cells the wrong frames.
    for (auto& section : sections_)
        for (auto& c : section) c->frame.set(frames[k++]);
}

bool CollectionView::keyDown(const Event& event) {
    if (event.modifiers != NoModifier || !isEffectivelyEnabled()) return false;
    if (event.key != Key::Left && event.key != Key::Right && event.key != Key::Up && event.key != Key::Down) return false;
    if (auto path = neighbour(event.key)) clickItem(*path);
    // An arrow key is consumed even when there is no cell to move to or the delegate refuses, so
    // it does not travel on from the edge of the collection.
    return true;
}

std::optional<IndexPath> CollectionView::neighbour(Key key) const {
    std::vector<CollectionCellView*> cells;
    for (const auto& section : sections_)
        for (const auto& c : section) cells.push_back(c.get());
    if (cells.empty()) return std::nullopt;
    long at = -1;
    if (!selection().empty())
        for (std::size_t i = 0; i < cells.size(); ++i)
            if (cells[i]->indexPath() == *selection().begin()) at = static_cast<long>(i);
    // With nothing selected, any arrow key picks the very first cell.
    if (at < 0) return cells.front()->indexPath();
    bool mirrored = false;
    if (auto* app = Application::current()) mirrored = app->layoutDirection() == LayoutDirection::RightToLeft;
    const long n = static_cast<long>(cells.size());
    const Rect from = cells[static_cast<std::size_t>(at)]->frame();
    // Finds the nearest cell in the given direction whose left edge is within a point of the
    // current one and which lies in another row, across sections too. With five items in three
    // columns, Down from index 1 reaches 4, while Down from 2 finds nothing. It reads the cells'
    // frames, so it needs layout() to have run.
    auto sameColumn = [&](long step) -> std::optional<IndexPath> {
        for (long i = at + step; i >= 0 && i < n; i += step) {
            const Rect f = cells[static_cast<std::size_t>(i)]->frame();
            if (std::abs(f.minX() - from.minX()) < 1 && f.minY() != from.minY()) return cells[static_cast<std::size_t>(i)]->indexPath();
        }
        return std::nullopt;
    };
    long step = 0;
    switch (key) {
        case Key::Up: return sameColumn(-1);
        case Key::Down: return sameColumn(1);
        // In right-to-left layouts the horizontal keys swap their steps.
        case Key::Left: step = mirrored ? 1 : -1; break;
        default: step = mirrored ? -1 : 1; break;
    }
    // Left and Right move along the flat order, so stepping past the end of a row lands on the
    // next row, and past the end of a section in the next one.
    const long to = at + step;
    if (to < 0 || to >= n) return std::nullopt;
    return cells[static_cast<std::size_t>(to)]->indexPath();
}

bool CollectionView::mouseDown(const Event& event) {
    const Point p = convertFromWindow(event.location);
    // Cells are direct subviews, so their frames and the converted point share the collection's
    // coordinates. A press in the gaps between cells changes no selection and is reported as
    // unhandled.
    for (auto& section : sections_)
        for (auto& c : section)
            if (c->frame().contains(p)) return clickItem(c->indexPath());
    return false;
}

}  // namespace platform::ui
