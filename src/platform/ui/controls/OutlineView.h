#pragma once
// A table whose rows are the visible items of a tree: the children of each
// expanded item follow it, indented by level. Items are opaque handles that
// the data source hands out (nullptr is the root).

#include "platform/ui/controls/TableView.h"

#include <set>
#include <vector>

namespace platform::ui {

class OutlineView;
using OutlineItem = const void*;

class OutlineDataSource {
public:
    virtual ~OutlineDataSource() = default;
    virtual long numberOfChildren(OutlineView&, OutlineItem item) = 0;
    virtual OutlineItem child(OutlineView&, long index, OutlineItem item) = 0;
    virtual bool isExpandable(OutlineView&, OutlineItem item) = 0;
    virtual Value objectValue(OutlineView&, const TableColumn*, OutlineItem) { return {}; }
};

class OutlineDelegate {
public:
    virtual ~OutlineDelegate() = default;
    virtual std::shared_ptr<View> viewFor(OutlineView&, const TableColumn*, OutlineItem) { return nullptr; }
    virtual bool shouldSelectItem(OutlineView&, OutlineItem) { return true; }
    // An item's row height; a negative answer uses the outline's rowHeight.
    virtual double heightOfItem(OutlineView&, OutlineItem) { return -1; }
    virtual void selectionDidChange(OutlineView&) {}
};

class OutlineView : public TableView {
public:
    OutlineView();

    Property<double> indentationPerLevel;

    void setOutlineDataSource(const std::shared_ptr<OutlineDataSource>& source) { outlineSource_ = source; }
    void setOutlineDelegate(const std::shared_ptr<OutlineDelegate>& delegate) { outlineDelegate_ = delegate; }

    void reloadData() override;
    void expandItem(OutlineItem item, bool expandChildren = false);
    void collapseItem(OutlineItem item);
    bool isItemExpanded(OutlineItem item) const { return expanded_.count(item) != 0; }
    OutlineItem itemAtRow(long row) const;
    long rowForItem(OutlineItem item) const;
    long levelForRow(long row) const;
    OutlineItem selectedItem() const { return itemAtRow(selectedRow()); }
    bool isItemExpandable(OutlineItem item);
    // Right expands the selected item and Left collapses it (mirrored in a
    // right-to-left language); Up and Down move as in a table.
    bool keyDown(const Event& event) override;

    std::string kindName() const override { return "OutlineView"; }

protected:
    long dataRowCount() override;
    std::shared_ptr<View> makeCell(const TableColumn* column, long row) override;
    double rowIndentation(long row) const override;
    double delegateHeightOfRow(long row) override;
    bool shouldSelect(long row) override;
    void notifySelectionChanged() override;

private:
    void flatten(OutlineItem parent, long level);
    OutlineDataSource* source() const { return outlineSource_.lock().get(); }

    std::weak_ptr<OutlineDataSource> outlineSource_;
    std::weak_ptr<OutlineDelegate> outlineDelegate_;
    std::set<OutlineItem> expanded_;
    std::vector<std::pair<OutlineItem, long>> visible_;  // item, level
};

}  // namespace platform::ui
