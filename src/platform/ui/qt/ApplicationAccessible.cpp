/*
 * Appends the visible pop-up windows to the children Qt already reports for the application, at
 * the indexes that follow Qt's own. The three overrides share this numbering, and no list is kept
 * between calls, so an index holds only until a window or pop-up opens or closes.
 */
#include "platform/ui/qt/ApplicationAccessible.h"

#include <QApplication>
#include <QWidget>

namespace platform::ui::qt {
namespace {

// The pop-up windows shown now, in the order Qt keeps them.
QWidgetList openPopUps() {
    QWidgetList shown;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->windowType() == Qt::Popup && w->isVisible()) shown.append(w);
    return shown;
}

}  // namespace

int ApplicationAccessible::childCount() const {
    return QAccessibleApplication::childCount() + static_cast<int>(openPopUps().size());
}

QAccessibleInterface* ApplicationAccessible::child(int index) const {
    const int windows = QAccessibleApplication::childCount();
    // With 2 children of Qt's own and 1 pop-up, index 2 gives pop-up 0 and index 3 gives null.
    if (index < windows) return QAccessibleApplication::child(index);
    const QWidgetList popUps = openPopUps();
    const int popUp = index - windows;
    return popUp < popUps.size() ? QAccessible::queryAccessibleInterface(popUps.at(popUp)) : nullptr;
}

int ApplicationAccessible::indexOfChild(const QAccessibleInterface* child) const {
    const int own = QAccessibleApplication::indexOfChild(child);
    if (own >= 0 || !child) return own;
    // An object that is not a widget casts to null, which the list does not hold, so the answer is
    // -1.
    const int at = static_cast<int>(openPopUps().indexOf(qobject_cast<QWidget*>(child->object())));
    return at < 0 ? -1 : QAccessibleApplication::childCount() + at;
}

}  // namespace platform::ui::qt
