#pragma once
// An item of a pop-up button's menu as a screen reader finds it: a list item
// under the button, named by the item's title and selected when it is the
// chosen one; pressing it chooses the item as clicking it in the open menu
// does. Qt keeps an open menu out of the application's windows, so without
// these the items could only be reached by the keyboard. Main thread.

#include <QAccessible>
#include <QPointer>
#include <QWidget>

#include <memory>

namespace platform::ui {
class PopUpButton;
}

namespace platform::ui::qt {

class PopUpItemAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    // `button` is the widget that shows the pop-up button.
    PopUpItemAccessible(QWidget* button, int index);

    bool isValid() const override;
    QObject* object() const override { return nullptr; }
    QWindow* window() const override;
    QAccessibleInterface* parent() const override;
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text t) const override;
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override;
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QAccessible::State state() const override;
    void* interface_cast(QAccessible::InterfaceType t) override;

    QStringList actionNames() const override;
    void doAction(const QString& actionName) override;
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

    int index() const { return index_; }

private:
    std::shared_ptr<PopUpButton> button() const;

    QPointer<QWidget> widget_;
    int index_;
};

}  // namespace platform::ui::qt
