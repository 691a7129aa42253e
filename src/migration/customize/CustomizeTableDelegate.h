#pragma once
// The common view-based table delegate of the customization's tables: it
// keeps the rows (`backingData`), asks its subclass for each row's cell
// identifier and for a new cell of an identifier, and lets the subclass fill
// the cell with the row. Make it with std::make_shared (cells call it back
// through a weak link). Rows cannot be selected unless a subclass says so.
// Main thread only.

#include "platform/ui/View.h"
#include "platform/ui/controls/TableView.h"

#include <memory>
#include <string>
#include <vector>

template <typename Row>
class CustomizeTableDelegate : public platform::ui::TableDataSource,
                               public platform::ui::TableDelegate,
                               public std::enable_shared_from_this<CustomizeTableDelegate<Row>> {
public:
    void setBackingData(std::vector<Row> rows) { backingData_ = std::move(rows); }
    const std::vector<Row>& backingData() const { return backingData_; }

    virtual std::string viewIdenfierForTableView(platform::ui::TableView& table, long row) = 0;
    virtual std::shared_ptr<platform::ui::View> makeNewCellViewWithIdentifier(const std::string& identifier,
                                                                              platform::ui::TableView& table,
                                                                              const Row& row) = 0;

    long numberOfRows(platform::ui::TableView&) override { return static_cast<long>(backingData_.size()); }
    std::shared_ptr<platform::ui::View> viewFor(platform::ui::TableView& table, const platform::ui::TableColumn*,
                                                long row) override {
        if (row < 0 || row >= static_cast<long>(backingData_.size())) return nullptr;
        auto cell = makeNewCellViewWithIdentifier(viewIdenfierForTableView(table, row), table,
                                                  backingData_[static_cast<std::size_t>(row)]);
        if (cell) cell->accessibilityIdentifier.set(viewIdenfierForTableView(table, row));
        return cell;
    }
    bool shouldSelectRow(platform::ui::TableView&, long) override { return false; }

private:
    std::vector<Row> backingData_;
};
