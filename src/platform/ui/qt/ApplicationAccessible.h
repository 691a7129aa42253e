#pragma once
// The application as a screen reader walks it: its windows, then the menus
// popped up now. Qt leaves pop-up windows out of the application's children
// (a reader that follows the focus hears them, one that reads the tree does
// not), so without this an open menu's items could be reached only by the
// keyboard. Each open menu reads as a menu of menu items that choose when
// pressed, Qt's own accessibility of the menu. Main thread.

#include <QAccessibleObject>

namespace platform::ui::qt {

class ApplicationAccessible : public QAccessibleApplication {
public:
    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
};

}  // namespace platform::ui::qt
