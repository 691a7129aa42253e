#pragma once
// The accessibility of the presenter's widgets, read from the in-memory
// tree: the role, name, value, description, state and relations of each
// widget come from its view, and its actions go to the view (press, toggle,
// focus), so a screen reader sees exactly what the toolkit describes. A
// window whose content is an alert or a sheet is a dialog; a progress bar
// offers its value. Text widgets get a TextAccessible. Main thread.

#include <QAccessibleWidget>

#include <memory>

namespace platform::ui {
class View;
class Window;
}  // namespace platform::ui

namespace platform::ui::qt {

class TreeAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit TreeAccessible(QWidget* widget);

    QAccessible::Role role() const override;
    QString text(QAccessible::Text t) const override;
    QAccessible::State state() const override;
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
};

}  // namespace platform::ui::qt
