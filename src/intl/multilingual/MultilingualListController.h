#pragma once
// What the language, keyboard and dictation panes share: a template with a
// title and symbol whose content is a table of the list, a chooser of what
// can be added with its Add button, a Remove button for the selected row and
// a hint line. The subclass says what the rows are, what can be added, and
// when Remove is offered. Main thread only.
//
// Accessibility: the table, chooser and buttons carry identifiers and names a
// screen reader reads; the table takes the keyboard focus when shown, the
// arrows move the selection and Tab reaches the chooser and the buttons.

#include "app/panes/PelwickViewController.h"

#include <memory>
#include <string>
#include <vector>

namespace platform::ui {
class Button;
class PopUpButton;
class ScrollView;
class TableView;
class TextField;
}  // namespace platform::ui

class MultilingualListController : public PelwickViewController {
public:
    // Identifiers of the controls, for tests and assistive technologies.
    struct Names {
        std::string identifier;  // the pane's
        std::string title;       // localisation key of the title
        std::string symbol;
        std::string table;       // "… List"
        std::string tableLabel;  // localisation key of the table's name
        std::string chooser;     // "… To Add"
        std::string addTitle;    // localisation key of the chooser's name
    };
    static constexpr const char* kAddButton = "Add Button";
    static constexpr const char* kRemoveButton = "Remove Button";
    static constexpr const char* kHint = "Drag Hint";

    explicit MultilingualListController(Names names);
    ~MultilingualListController() override;

    void didBecomeVisible() override;
    // Segment 0 adds the chooser's entry, segment 1 removes the selected row.
    void addRemoveClicked(int segment);

    long selectedRow() const;
    platform::ui::TableView* table() const { return table_.get(); }

protected:
    std::shared_ptr<platform::ui::View> loadView() override;
    // Extra controls under the buttons (the language pane's reorder buttons).
    virtual void addExtraControls(platform::ui::View& content, double y) { (void)content, (void)y; }

    virtual long rowCount() const = 0;
    virtual std::string rowLabel(long row) const = 0;
    // Labels of what the chooser offers, in order.
    virtual std::vector<std::string> offerLabels() = 0;
    virtual void addOffer(long index) = 0;
    virtual void removeRow(long row) = 0;
    virtual bool removeEnabled() const = 0;
    virtual bool hintShown() const { return false; }
    // Called after the buttons were updated (selection, list changes).
    virtual void updateExtraControls() {}

    // Shows the list anew (rows, chooser, buttons, hint); keeps a selection
    // that still exists.
    void reloadList();
    void selectRow(long row);
    void updateAddRemoveButtonState();

private:
    class Rows;
    Names names_;
    std::shared_ptr<Rows> rows_;
    std::shared_ptr<platform::ui::ScrollView> scroll_;
    std::shared_ptr<platform::ui::TableView> table_;
    std::shared_ptr<platform::ui::PopUpButton> chooser_;
    std::shared_ptr<platform::ui::Button> addButton_;
    std::shared_ptr<platform::ui::Button> removeButton_;
    std::shared_ptr<platform::ui::TextField> hint_;
};

// The pane's text of a key, from the multilingual string table.
std::string multilingualString(const std::string& key);
