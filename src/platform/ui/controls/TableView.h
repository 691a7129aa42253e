#pragma once
// A view-based table: one row view per row, holding one cell view per
// column, made by the delegate (or a label showing the data source's object
// value). Rows are stacked at their heights and are all made when the data
// is loaded. Selection follows clicks and the arrow keys (asking the
// delegate first) and code; every change is reported to the delegate and on
// selectionDidChange.

#include "platform/foundation/Value.h"
#include "platform/ui/controls/Control.h"

#include <memory>
#include <string>
#include <vector>

namespace platform::ui {

class TableView;

struct TableColumn {
    std::string identifier;
    std::string title;
    double width = 100;
};

class TableDataSource {
public:
    virtual ~TableDataSource() = default;
    virtual long numberOfRows(TableView& table) = 0;
    virtual Value objectValue(TableView&, const TableColumn*, long /*row*/) { return {}; }
};

class TableDelegate {
public:
    virtual ~TableDelegate() = default;
    // The cell of a column (nullptr: a table without columns) and row;
    // nullptr lets the table show the object value in a label.
    virtual std::shared_ptr<View> viewFor(TableView&, const TableColumn*, long /*row*/) { return nullptr; }
    // A row's height; a negative answer uses the table's rowHeight.
    virtual double heightOfRow(TableView&, long /*row*/) { return -1; }
    virtual bool shouldSelectRow(TableView&, long /*row*/) { return true; }
    virtual void selectionDidChange(TableView&) {}
};

class TableRowView : public View {
public:
    explicit TableRowView(long row);
    Property<bool> selected;
    long row() const { return row_; }
    // A screen reader reads the row's cells; pressing it clicks the row.
    std::string accessibilityName() const override;
    bool accessibilityPerformPress() override;
    std::string kindName() const override { return "TableRowView"; }

private:
    friend class TableView;
    long row_;
};

class TableView : public Control {
public:
    TableView();

    Property<double> rowHeight;
    Property<bool> allowsMultipleSelection;
    Property<bool> allowsEmptySelection;
    Property<bool> usesAlternatingRowBackgroundColors;
    // Sorted row indexes.
    Property<std::vector<long>> selectedRows;

    void addColumn(TableColumn column);
    const std::vector<TableColumn>& columns() const { return columns_; }
    long columnIndex(const std::string& identifier) const;

    void setDataSource(const std::shared_ptr<TableDataSource>& source) { dataSource_ = source; }
    void setDelegate(const std::shared_ptr<TableDelegate>& delegate) { delegate_ = delegate; }
    TableDataSource* dataSource() const { return dataSource_.lock().get(); }
    TableDelegate* delegate() const { return delegate_.lock().get(); }

    // Makes every row again from the data source and delegate; the selection
    // keeps the rows that still exist.
    virtual void reloadData();
    long numberOfRows() const { return static_cast<long>(rows_.size()); }
    TableRowView* rowView(long row) const;
    View* viewAt(long row, long column) const;
    Rect rectOfRow(long row) const;
    long rowAt(Point pointInTable) const;

    // The first selected row, -1 when none.
    long selectedRow() const;
    // Selects by code (the delegate is not asked), reporting the change.
    void selectRows(std::vector<long> rows, bool extend = false);
    void selectRow(long row, bool extend = false) { selectRows({row}, extend); }
    void deselectAll();
    // The person clicked the row: the delegate may refuse; the action follows.
    bool clickRow(long row, unsigned modifiers = NoModifier);
    long clickedRow() const { return clickedRow_; }
    void scrollRowToVisible(long row);

    Signal<> selectionDidChange;

    Size intrinsicContentSize() const override;
    Size sizeThatFits(Size proposal) const override;
    void layout() override;
    bool acceptsFirstResponder() const override { return isEffectivelyEnabled(); }
    bool keyDown(const Event& event) override;
    bool mouseDown(const Event& event) override;
    std::string kindName() const override { return "TableView"; }

protected:
    virtual long dataRowCount();
    virtual std::shared_ptr<View> makeCell(const TableColumn* column, long row);
    virtual double rowIndentation(long /*row*/) const { return 0; }
    // The delegate's height of a row; negative for the table's rowHeight.
    virtual double delegateHeightOfRow(long row);
    virtual bool shouldSelect(long row);
    virtual void notifySelectionChanged();
    Value objectValueFor(const TableColumn* column, long row);
    static std::shared_ptr<View> labelFor(const Value& value);

private:
    double heightOf(long row);
    void applySelection(std::vector<long> rows);

    std::vector<TableColumn> columns_;
    std::weak_ptr<TableDataSource> dataSource_;
    std::weak_ptr<TableDelegate> delegate_;
    std::vector<std::shared_ptr<TableRowView>> rows_;
    std::vector<double> heights_;
    long clickedRow_ = -1;
};

}  // namespace platform::ui
