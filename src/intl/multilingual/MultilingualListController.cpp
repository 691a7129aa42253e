/*
 * Builds the pane's controls in loadView and keeps them in step with a list that the subclass
 * owns. The table pulls its rows through a small adapter; a click on Add or Remove reaches
 * addRemoveClicked, which has the subclass change its list, reloads table and chooser from it and
 * then settles the selection. updateAddRemoveButtonState is where the buttons, the chooser and the
 * hint are judged again. The controls exist only once the view is loaded, so reloadList asks for
 * the view first and the selection helpers test for the table.
 */
#include "intl/multilingual/MultilingualListController.h"

#include "app/panes/NavigateItem.h"
#include "intl/multilingual/MultilingualLog.h"
#include "platform/foundation/StringTable.h"
#include "platform/ui/Window.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/PopUpButton.h"
#include "platform/ui/controls/ScrollView.h"
#include "platform/ui/controls/TableView.h"
#include "platform/ui/controls/TextField.h"
#include "platform/ui/onboarding/OnboardingTemplateView.h"

using namespace platform::ui;

std::string multilingualString(const std::string& key) {
    return platform::StringTable("Multilingual").localizedString(key);
}

// Holds no rows of its own, so the table shows whatever rowCount and rowLabel answer at that
// moment. The pane owns this object and is referred to by plain reference, so it must not be used
// after the pane is gone.
class MultilingualListController::Rows : public TableDataSource, public TableDelegate {
public:
    explicit Rows(MultilingualListController& owner) : owner_(owner) {}
    long numberOfRows(TableView&) override { return owner_.rowCount(); }
    platform::Value objectValue(TableView&, const TableColumn*, long row) override { return owner_.rowLabel(row); }
    // Whether Remove is offered depends on the selected row, so each change of selection judges
    // the buttons again.
    void selectionDidChange(TableView&) override { owner_.updateAddRemoveButtonState(); }

private:
    MultilingualListController& owner_;
};

MultilingualListController::MultilingualListController(Names names)
    : PelwickViewController(std::string()), names_(std::move(names)) {
    setIdentifier(names_.identifier);
    forwardNavigateItem()->setEnabled(true);
    auto layout = std::make_shared<OnboardingTemplateView>(multilingualString(names_.title), std::string());
    layout->setIconSymbol(names_.symbol);
    layout->contentLayoutStyle.set(4);
    setTemplateView(layout);
}

MultilingualListController::~MultilingualListController() = default;

// The frames are fixed: the list fills 0 to 200, the chooser and buttons start at 212, the hint
// covers 250 to 286 and the extra controls begin at 292, leaving them 38 of the 330 points.
std::shared_ptr<View> MultilingualListController::loadView() {
    auto content = std::make_shared<View>(Rect{0, 0, 560, 330});
    rows_ = std::make_shared<Rows>(*this);
    table_ = std::make_shared<TableView>();
    table_->addColumn({"languageName", multilingualString(names_.tableLabel), 520});
    table_->accessibilityIdentifier.set(names_.table);
    table_->accessibilityLabel.set(multilingualString(names_.tableLabel));
    table_->setDataSource(rows_);
    table_->setDelegate(rows_);
    scroll_ = std::make_shared<ScrollView>();
    scroll_->frame.set({0, 0, 560, 200});
    scroll_->hasVerticalScroller.set(true);
    scroll_->setDocumentView(table_);
    content->addSubview(scroll_);

    chooser_ = std::make_shared<PopUpButton>();
    chooser_->frame.set({0, 212, 330, 26});
    chooser_->accessibilityIdentifier.set(names_.chooser);
    chooser_->accessibilityLabel.set(multilingualString(names_.addTitle));
    content->addSubview(chooser_);

    addButton_ = std::make_shared<Button>(multilingualString("MULTILINGUAL_ADD_BUTTON"),
                                          [this](Control&) { addRemoveClicked(0); });
    addButton_->frame.set({340, 212, 100, 26});
    addButton_->accessibilityIdentifier.set(kAddButton);
    content->addSubview(addButton_);

    removeButton_ = std::make_shared<Button>(multilingualString("MULTILINGUAL_REMOVE_BUTTON"),
                                             [this](Control&) { addRemoveClicked(1); });
    removeButton_->frame.set({450, 212, 110, 26});
    removeButton_->accessibilityIdentifier.set(kRemoveButton);
    content->addSubview(removeButton_);

    hint_ = TextField::wrappingLabel(multilingualString("MULTILINGUAL_DRAG_HINT"));
    hint_->frame.set({0, 250, 560, 36});
    hint_->accessibilityIdentifier.set(kHint);
    hint_->hidden.set(true);
    content->addSubview(hint_);
    addExtraControls(*content, 292);
    if (auto layout = templateView()) layout->setContentView(content);
    return content;
}

// Gives -1 before the view is loaded.
long MultilingualListController::selectedRow() const { return table_ ? table_->selectedRow() : -1; }

// A row outside the table clears the selection, so a caller may pass rowCount() - 1 for an empty
// list.
void MultilingualListController::selectRow(long row) {
    if (!table_) return;
    if (row >= 0 && row < table_->numberOfRows()) table_->selectRow(row);
    else table_->deselectAll();
}

void MultilingualListController::reloadList() {
    view();
    const long selected = selectedRow();
    table_->reloadData();
    // Selection is kept by index, not by content: with row 3 selected and three rows left, row 2
    // is taken, while -1 stays no selection.
    selectRow(selected < table_->numberOfRows() ? selected : table_->numberOfRows() - 1);
    chooser_->removeAllItems();
    for (auto& label : offerLabels()) chooser_->addItem(std::move(label));
    if (chooser_->numberOfItems() > 0) chooser_->selectedIndex.set(0);
    updateAddRemoveButtonState();
}

void MultilingualListController::updateAddRemoveButtonState() {
    if (!addButton_) return;
    addButton_->enabled.set(chooser_->numberOfItems() > 0);
    chooser_->enabled.set(chooser_->numberOfItems() > 0);
    removeButton_->enabled.set(removeEnabled());
    hint_->hidden.set(!hintShown());
    updateExtraControls();
}

void MultilingualListController::addRemoveClicked(int segment) {
    if (segment == 0) {
        const long index = chooser_->selectedIndex.get();
        if (index < 0 || static_cast<std::size_t>(index) >= chooser_->numberOfItems()) return;
        addOffer(index);
        reloadList();
        // Selects the last row, so the new entry is the selected one only if addOffer appends it.
        selectRow(rowCount() - 1);
    } else if (segment == 1) {
        if (!removeEnabled()) return;
        const long row = selectedRow();
        removeRow(row);
        reloadList();
        // The index now belongs to the row that followed the removed one; after removing the last
        // of four rows, row 3 no longer exists and row 2 is selected.
        selectRow(row < rowCount() ? row : rowCount() - 1);
    }
    // The selection moved after reloadList had judged the buttons.
    updateAddRemoveButtonState();
}

void MultilingualListController::didBecomeVisible() {
    intl::logMultilingual("Showing pane " + identifier());
    // A table that is in no window yet cannot take the focus.
    if (table_ && table_->window()) table_->window()->makeFirstResponder(table_.get());
    updateAddRemoveButtonState();
    if (auto layout = templateView()) layout->startSymbolAnimation();
}
