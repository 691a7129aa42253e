#pragma once
// A grid of item views in sections: items flow left to right at itemSize
// and wrap; sections follow one another. Each item view is wrapped in a cell
// that shows whether it is selected.

#include "platform/ui/controls/Control.h"

#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace platform::ui {

class CollectionView;

struct IndexPath {
    long section = 0;
    long item = 0;
    friend auto operator<=>(const IndexPath&, const IndexPath&) = default;
};

class CollectionDataSource {
public:
    virtual ~CollectionDataSource() = default;
    virtual long numberOfSections(CollectionView&) { return 1; }
    virtual long numberOfItems(CollectionView&, long section) = 0;
    virtual std::shared_ptr<View> itemView(CollectionView&, IndexPath path) = 0;
};

class CollectionDelegate {
public:
    virtual ~CollectionDelegate() = default;
    virtual bool shouldSelect(CollectionView&, IndexPath) { return true; }
    virtual void didSelect(CollectionView&, const std::set<IndexPath>&) {}
    virtual void didDeselect(CollectionView&, const std::set<IndexPath>&) {}
};

class CollectionCellView : public View {
public:
    explicit CollectionCellView(IndexPath path);
    Property<bool> selected;
    IndexPath indexPath() const { return path_; }
    // A screen reader reads the cell's contents; pressing it clicks the item.
    std::string accessibilityName() const override;
    bool accessibilityPerformPress() override;
    std::string kindName() const override { return "CollectionCell"; }

private:
    IndexPath path_;
};

class CollectionView : public Control {
public:
    CollectionView();

    Property<Size> itemSize;
    Property<double> interitemSpacing;
    Property<double> lineSpacing;
    Property<EdgeInsets> sectionInset;
    Property<bool> selectable;
    Property<bool> allowsMultipleSelection;
    Property<std::set<IndexPath>> selection;

    void setDataSource(const std::shared_ptr<CollectionDataSource>& s) { dataSource_ = s; }
    void setDelegate(const std::shared_ptr<CollectionDelegate>& d) { delegate_ = d; }

    void reloadData();
    long numberOfSections() const { return static_cast<long>(sections_.size()); }
    long numberOfItems(long section) const;
    CollectionCellView* cell(IndexPath path) const;
    View* itemView(IndexPath path) const;
    // By code: the delegate is not told.
    void selectItems(const std::set<IndexPath>& paths, bool extend = false);
    void deselectAll();
    // The person clicked an item: the delegate may refuse and is told.
    bool clickItem(IndexPath path);

    Size sizeThatFits(Size proposal) const override;
    void layout() override;
    bool mouseDown(const Event& event) override;
    // The arrows click the neighbouring item (left and right mirrored in a
    // right-to-left language; up and down the item in the same column).
    bool acceptsFirstResponder() const override { return !refusesFirstResponder() && isEffectivelyEnabled() && selectable(); }
    bool keyDown(const Event& event) override;
    std::string kindName() const override { return "CollectionView"; }

private:
    std::vector<Rect> itemFrames(double width) const;
    // The item the arrow key leads to from the first selected one.
    std::optional<IndexPath> neighbour(Key key) const;
    void applySelection(const std::set<IndexPath>& paths);

    std::weak_ptr<CollectionDataSource> dataSource_;
    std::weak_ptr<CollectionDelegate> delegate_;
    std::vector<std::vector<std::shared_ptr<CollectionCellView>>> sections_;
};

}  // namespace platform::ui
