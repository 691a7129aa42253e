#pragma once
// The accessibility of the presenter's widgets, read from the in-memory
// tree: the role, name, value, description, state and relations of each
// widget come from its view, and its actions go to the view (press, toggle,
// focus), so a screen reader sees exactly what the toolkit describes. A
// window whose content is an alert or a sheet is a dialog; a progress bar
// offers its value. A pop-up button holds its menu's items as list items
// (PopUpItemAccessible). Text widgets get a TextAccessible, the application
// an ApplicationAccessible that holds the open menus too. Main thread.

#include <QAccessibleWidget>

#include <memory>
#include <vector>

namespace platform::ui {
class View;
class Window;
}  // namespace platform::ui

namespace platform::ui::qt {

class TreeAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit TreeAccessible(QWidget* widget);
    ~TreeAccessible() override;
    TreeAccessible(const TreeAccessible&) = delete;
    TreeAccessible& operator=(const TreeAccessible&) = delete;

    QAccessible::Role role() const override;
    QString text(QAccessible::Text t) const override;
    QAccessible::State state() const override;
    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QList<QPair<QAccessibleInterface*, QAccessible::Relation>> relations(
        QAccessible::Relation match = QAccessible::AllRelations) const override;
    void* interface_cast(QAccessible::InterfaceType t) override;
    QStringList actionNames() const override;
    void doAction(const QString& actionName) override;

    // A determinate progress bar's value (read only).
    QVariant currentValue() const override;
    void setCurrentValue(const QVariant&) override {}
    QVariant maximumValue() const override;
    QVariant minimumValue() const override;
    QVariant minimumStepSize() const override { return 0.0; }

    // Whether a window reads as a dialog (an alert, or a sheet).
    static bool isDialog(const Window& window);
    // Installs the factory that makes these for the presenter's widgets.
    static void install();

protected:
    std::shared_ptr<View> view() const;

private:
    // The number of menu items shown as children (0 unless a pop-up button).
    int itemCount() const;
    // The ids of the item interfaces made so far, by index; the cache owns
    // them until this goes.
    mutable std::vector<QAccessible::Id> items_;
};

}  // namespace platform::ui::qt
